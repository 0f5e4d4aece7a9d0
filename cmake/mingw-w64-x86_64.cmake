# Cross-builds for 64-bit Windows with Debian's MinGW-w64, posix-thread variant (std::thread and
# std::mutex need it). The profile's programs link the runtime in, so they run under a plain Wine,
# or on Windows, without MinGW's DLLs beside them; the whole program (windows-qt.cmake) shares
# the runtime DLLs that Qt's libraries need anyway. The mingw preset runs the tests under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FURNELLE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FURNELLE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FURNELLE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FURNELLE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FURNELLE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT FURNELLE_MINGW_RUNTIME_DLLS)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()

