# What makes two builds of one commit give the same bytes, whatever folder they are built in and
# whenever: every target of every build gets it, so that the shipped files and the ones the tests
# check are built alike.

# __FILE__ (in assertions and Qt's message context) and debug information name the source and
# build folders; they are cut off, except in a Debug build, which ships nowhere and whose
# debugger then finds the sources by themselves.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(
        $<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>
        $<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_BINARY_DIR}/=>)
endif()

# A PE file's header holds the time it was linked; Windows does not need it.
if(MINGW)
    add_link_options(LINKER:--no-insert-timestamp)
endif()

# rcc stores each file's time from resource format 2 on; format 1 keeps the data and the names.
set(FURNELLE_RCC_OPTIONS --format-version 1)

# The time that stands for this source in what the build writes, as reproducible-builds.org
# defines SOURCE_DATE_EPOCH: the one given, else the commit's (taken when the tree is configured),
# else, outside git (an unpacked source archive, whose files carry the commit's time), that of
# this file.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(FURNELLE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    find_package(Git QUIET)
    if(Git_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE FURNELLE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE git_failed ERROR_QUIET)
    endif()
    if(NOT Git_FOUND OR git_failed)
        file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt FURNELLE_SOURCE_DATE_EPOCH %s UTC)
    endif()
endif()
if(NOT FURNELLE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${FURNELLE_SOURCE_DATE_EPOCH}")
endif()

# binutils' strip writes the time into each PE file it rewrites unless SOURCE_DATE_EPOCH names
# one, and CPack strips again for each package it makes: with this set at the start of the
# install, the stripped program and DLLs are the same in the installer, the zip and every build.
install(CODE "
    if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
        set(ENV{SOURCE_DATE_EPOCH} ${FURNELLE_SOURCE_DATE_EPOCH})
    endif()")

# Every file's entry in a package gets that time too (cmake/CPackFileTimes.cmake), and a zip's
# entries come in name order (cmake/CPackZipOrder.cmake).
set(CPACK_FURNELLE_SOURCE_DATE_EPOCH ${FURNELLE_SOURCE_DATE_EPOCH})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackFileTimes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/CPackZipOrder.cmake)
