# Read by cpack once for each package it makes: the installer is named as Windows users expect
# one to be, the zip as the folder it holds.
if(CPACK_GENERATOR STREQUAL "NSIS")
    string(APPEND CPACK_PACKAGE_FILE_NAME -setup)
endif()
