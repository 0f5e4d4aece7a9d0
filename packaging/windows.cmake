# The Windows program as a player gets it: one flat folder that runs on a clean Windows (the exe,
# the DLLs of Qt and of MinGW's C++ runtime, Qt's plugins, the documents and every licence), and
# from it a zip and an installer.

# Qt's libraries beside the exe, and its plugins each in the folder where Qt looks for its kind.
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::Core Qt6::Gui Qt6::Widgets
    RUNTIME_DEPENDENCY_SET furnelle_dlls RUNTIME DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin
    RUNTIME_DEPENDENCY_SET furnelle_dlls LIBRARY DESTINATION platforms)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin
    RUNTIME_DEPENDENCY_SET furnelle_dlls LIBRARY DESTINATION styles)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QJpegPlugin
    RUNTIME_DEPENDENCY_SET furnelle_dlls LIBRARY DESTINATION imageformats)

# What those need of MinGW's C++ runtime, read from the files themselves (Windows compares DLL
# names without case, so CMake reads them in lower case); the other DLLs are Windows' own. With
# MSVC, windeployqt adds its runtime.
if(MINGW)
    include(${PROJECT_SOURCE_DIR}/cmake/MingwRuntime.cmake)
endif()
if(CMAKE_CROSSCOMPILING)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${CMAKE_OBJDUMP})
endif()
install(RUNTIME_DEPENDENCY_SET furnelle_dlls DESTINATION .
    PRE_INCLUDE_REGEXES "^libstdc\\+\\+-6\\.dll$" "^libgcc_s_seh-1\\.dll$" "^libwinpthread-1\\.dll$"
    PRE_EXCLUDE_REGEXES ".*"
    DIRECTORIES ${FURNELLE_MINGW_RUNTIME_DIRS})
# Debian's build of that runtime keeps its symbols: 22 of libstdc++'s 24 MB. Qt's DLLs and plugins
# have none left, but carry the time the cached Qt was built, another on each machine: stripped
# too, they get the source's (cmake/Reproducible.cmake), as the program does.
install(CODE "set(furnelle_strip [[${CMAKE_STRIP}]])")
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE runtime_dlls "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll")
        foreach(dll IN LISTS runtime_dlls)
            execute_process(COMMAND ${furnelle_strip} --strip-unneeded ${dll}
                COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
]])

get_filename_component(qt_prefix ${Qt6_DIR}/../../.. ABSOLUTE)
# Qt is shipped under the LGPLv3 as replaceable DLLs; its licences and those of the code it
# bundles come with it, as do those of MinGW's runtime. scripts/build-qt-windows.sh puts Qt's
# into the Qt it builds; an installed Qt kit keeps them elsewhere.
if(EXISTS ${qt_prefix}/licenses)
    install(DIRECTORY ${qt_prefix}/licenses/ DESTINATION licenses/qt)
endif()
foreach(package gcc-mingw-w64-base mingw-w64-x86-64-dev)
    set(copyright /usr/share/doc/${package}/copyright)
    if(EXISTS ${copyright})
        install(FILES ${copyright} DESTINATION licenses/mingw-w64 RENAME ${package}.txt)
    endif()
endforeach()

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_PACKAGE_FILE_NAME furnelle-${PROJECT_VERSION}-windows-x64)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/windows-cpack.cmake)
# The zip opens into one folder named after it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# The installer is a script of our own, packaging/windows/furnelle.nsi: CPack's NSIS template
# can only install for everyone, as administrator. CPack's NSIS generator takes the template of
# that name that it finds first, ours, which includes the script with what CPack knows, and runs
# makensis on it; installer-files.cmake lists the files once cpack has installed them.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/windows/installer-files.cmake)
set(CPACK_FURNELLE_NSIS_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/windows/furnelle.nsi)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/ui/pictures/furnelle.ico)
set(CPACK_NSIS_URL_INFO_ABOUT ${CPACK_PACKAGE_HOMEPAGE_URL})
