# The whole Windows program: MinGW-w64 with the Qt for Windows that scripts/build-qt-windows.sh
# builds. Qt's own toolchain file finds Qt's packages (ours alone would look for them only under
# MinGW's root) and loads ours for the compilers.
if(NOT DEFINED ENV{FURNELLE_QT_WINDOWS_PREFIX})
    execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-qt-windows.sh --prefix
        OUTPUT_VARIABLE qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    # For the try_compile projects, which read this file again in the same process.
    set(ENV{FURNELLE_QT_WINDOWS_PREFIX} ${qt_prefix})
endif()
set(FURNELLE_QT_TOOLCHAIN $ENV{FURNELLE_QT_WINDOWS_PREFIX}/lib/cmake/Qt6/qt.toolchain.cmake)
if(NOT EXISTS ${FURNELLE_QT_TOOLCHAIN})
    message(FATAL_ERROR "There is no Qt for Windows at $ENV{FURNELLE_QT_WINDOWS_PREFIX} yet; "
        "scripts/install-deps.sh windows builds it.")
endif()

set(FURNELLE_MINGW_RUNTIME_DLLS ON)
set(QT_CHAINLOAD_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
include(${FURNELLE_QT_TOOLCHAIN})
