# One warning policy for every target of ours; CI turns the warnings into errors.
function(furnelle_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${FURNELLE_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
            -Wsign-conversion $<$<BOOL:${FURNELLE_WERROR}>:-Werror>)
    endif()
endfunction()
