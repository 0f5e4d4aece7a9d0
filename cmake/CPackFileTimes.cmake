# Run by CPack in its staging folder before it packs: gives every file and folder the source's
# time (cmake/Reproducible.cmake), so that the archives' entries do not carry the build's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
    set(epoch ${CPACK_FURNELLE_SOURCE_DATE_EPOCH})
endif()
find_program(furnelle_find find REQUIRED)
execute_process(COMMAND ${furnelle_find} ${CPACK_TOPLEVEL_DIRECTORY} -exec touch -h -d @${epoch} {} +
    COMMAND_ERROR_IS_FATAL ANY)
