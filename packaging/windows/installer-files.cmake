# Run by cpack once it has installed the tree to package (CPACK_PRE_BUILD_SCRIPTS): writes the
# installer's lists of that tree as the macros InstallFiles, the files folder by folder,
# DeleteFiles, those files, and DeleteFolders, their folders, so that the uninstaller takes out
# what it put in and nothing a player keeps there, and can tell a file it could not delete from a
# folder a player's own file keeps. Sorted, so that the installer's bytes do not depend on the
# order in which the file system lists a folder.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
    return()
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY})
file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
set(subfolders "")
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${root}/${folder})
        list(APPEND subfolders ${folder})
    endif()
endforeach()
list(SORT subfolders)

set(install "")
set(delete "")
set(delete_folders "")
foreach(folder "" ${subfolders})
    if(folder STREQUAL "")
        set(from ${root})
        set(to "$INSTDIR")
    else()
        set(from ${root}/${folder})
        string(REPLACE / \\ windows_folder ${folder})
        set(to "$INSTDIR\\${windows_folder}")
    endif()
    file(GLOB names LIST_DIRECTORIES false RELATIVE ${from} ${from}/*)
    list(SORT names)
    if(NOT names STREQUAL "")
        string(APPEND install "  SetOutPath \"${to}\"\n")
    endif()
    foreach(name IN LISTS names)
        string(APPEND install "  File \"${from}/${name}\"\n")
        string(APPEND delete "  Delete \"${to}\\${name}\"\n")
    endforeach()
endforeach()
# A folder's subfolders sort after it: removed in reverse, each is empty when its turn comes.
list(REVERSE subfolders)
foreach(folder IN LISTS subfolders)
    string(REPLACE / \\ windows_folder ${folder})
    string(APPEND delete_folders "  RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()

file(WRITE ${CPACK_TOPLEVEL_DIRECTORY}/installer-files.nsh
    "!macro InstallFiles\n${install}  SetOutPath \"$INSTDIR\"\n!macroend\n"
    "!macro DeleteFiles\n${delete}!macroend\n"
    "!macro DeleteFolders\n${delete_folders}!macroend\n")
