# GoogleTest built with our own compiler from Debian's googletest sources, for a cross build
# where the host's libgtest cannot be linked. Its own CMake gives the same GTest:: targets
# find_package(GTest) does.
set(FURNELLE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources to build for a cross build (Debian's googletest package)")
if(NOT EXISTS ${FURNELLE_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources at ${FURNELLE_GOOGLETEST_SOURCE}: install "
                        "Debian's googletest package or set FURNELLE_GOOGLETEST_SOURCE")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${FURNELLE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL
                 SYSTEM)
