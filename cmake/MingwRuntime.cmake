# FURNELLE_MINGW_RUNTIME_DIRS: where the DLLs of MinGW-w64's C++ runtime are, as the compiler
# itself knows them, for the programs that load them from there or ship them.
set(FURNELLE_MINGW_RUNTIME_DIRS)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    get_filename_component(dir ${path} DIRECTORY)
    list(APPEND FURNELLE_MINGW_RUNTIME_DIRS ${dir})
endforeach()
