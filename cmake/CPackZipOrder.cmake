# Run by CPack after it made its packages: CPack adds a zip's entries in the order the staging
# folder lists them, which depends on the file system, and with the builder's user and group ids.
# Each zip is packed again from its own contents, in name order, with no owners and no time but
# the source's (cmake/Reproducible.cmake), so that every machine makes the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    set(epoch ${CPACK_FURNELLE_SOURCE_DATE_EPOCH})
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.zip$")
        continue()
    endif()
    find_program(furnelle_zip zip REQUIRED)
    find_program(furnelle_find find REQUIRED)
    set(scratch ${CPACK_TOPLEVEL_DIRECTORY}/zip-in-order)
    file(REMOVE_RECURSE ${scratch})
    file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${scratch}/files)
    execute_process(COMMAND ${furnelle_find} ${scratch}/files -exec touch -h -d @${epoch} {} +
        COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE entries RELATIVE ${scratch}/files ${scratch}/files/*)
    list(SORT entries)
    list(JOIN entries "\n" listing)
    file(WRITE ${scratch}/entries "${listing}\n")
    # -X: no owners and no Unix times beside the entry's own; -D: no folder entries (unzip and
    # Windows make the folders from the files' names); the entries' times are written in UTC.
    execute_process(COMMAND env TZ=UTC ${furnelle_zip} -q -X -D -9 ${scratch}/in-order.zip -@
        INPUT_FILE ${scratch}/entries WORKING_DIRECTORY ${scratch}/files COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${scratch}/in-order.zip ${package})
    file(REMOVE_RECURSE ${scratch})
endforeach()
