# The Windows program as a player gets it: one flat folder that runs on a clean Windows (the exe,
# the DLLs of Qt and of MinGW's C++ runtime, Qt's plugins, the documents and every licence), and
# from it a zip and an installer.

# Qt's plugins, each in the folder beside the exe where Qt looks for its kind.
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin
    RUNTIME_DEPENDENCY_SET furnelle_dlls LIBRARY DESTINATION platforms)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin
    RUNTIME_DEPENDENCY_SET furnelle_dlls LIBRARY DESTINATION styles)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QJpegPlugin
    RUNTIME_DEPENDENCY_SET furnelle_dlls LIBRARY DESTINATION imageformats)

# Where MinGW's runtime DLLs are, as the compiler itself knows them.
set(mingw_runtime_dirs)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    get_filename_component(dir ${path} DIRECTORY)
    list(APPEND mingw_runtime_dirs ${dir})
endforeach()
get_filename_component(qt_prefix ${Qt6_DIR}/../../.. ABSOLUTE)

# The DLLs are read from the exe and the plugins; only Qt's and MinGW's are shipped, the others
# are Windows' own.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${CMAKE_OBJDUMP})
install(RUNTIME_DEPENDENCY_SET furnelle_dlls DESTINATION .
    PRE_INCLUDE_REGEXES "^Qt6[A-Za-z]+\\.dll$" "^libstdc\\+\\+-6\\.dll$" "^libgcc_s_seh-1\\.dll$"
        "^libwinpthread-1\\.dll$"
    PRE_EXCLUDE_REGEXES ".*"
    DIRECTORIES ${qt_prefix}/bin ${mingw_runtime_dirs})

# Qt is shipped under the LGPLv3 as replaceable DLLs; its licences and those of the code it
# bundles come with it, as do those of MinGW's runtime.
install(DIRECTORY ${qt_prefix}/licenses/ DESTINATION licenses/qt)
foreach(package gcc-mingw-w64-base mingw-w64-x86-64-dev)
    set(copyright /usr/share/doc/${package}/copyright)
    if(EXISTS ${copyright})
        install(FILES ${copyright} DESTINATION licenses/mingw-w64 RENAME ${package}.txt)
    endif()
endforeach()

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_PACKAGE_FILE_NAME furnelle-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Furnelle)
set(CPACK_PACKAGE_EXECUTABLES furnelle Furnelle)
# The zip opens into one folder named after it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

set(CPACK_NSIS_PACKAGE_NAME Furnelle)
set(CPACK_NSIS_DISPLAY_NAME Furnelle)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_INSTALLED_ICON_NAME furnelle.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/ui/pictures/furnelle.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/ui/pictures/furnelle.ico)
set(CPACK_NSIS_URL_INFO_ABOUT ${CPACK_PACKAGE_HOMEPAGE_URL})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A 64-bit installer, so that a 64-bit Wine runs it too; it must be chosen before the script.
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS "-XTarget amd64-unicode")
