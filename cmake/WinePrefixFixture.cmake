# furnelle_wine_prefix_fixture(NAME PREFIX [UNMANAGED] [WINE_FONTS]): the ctest fixture NAME,
# whose setup test NAME_setup makes the throwaway Wine prefix PREFIX with WinePrefix.cmake and
# whose cleanup test NAME_cleanup removes it. Tests that run under Wine require the fixture NAME.
function(furnelle_wine_prefix_fixture name prefix)
    cmake_parse_arguments(PARSE_ARGV 2 arg "UNMANAGED;WINE_FONTS" "" "")
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WinePrefix.cmake)
    set(options)
    foreach(option UNMANAGED WINE_FONTS)
        if(arg_${option})
            list(APPEND options -D${option}=ON)
        endif()
    endforeach()
    add_test(NAME ${name}_setup
        COMMAND ${CMAKE_COMMAND} -DPREFIX=${prefix} -DACTION=create ${options} -P ${script})
    add_test(NAME ${name}_cleanup
        COMMAND ${CMAKE_COMMAND} -DPREFIX=${prefix} -DACTION=remove -P ${script})
    set_tests_properties(${name}_setup PROPERTIES FIXTURES_SETUP ${name})
    set_tests_properties(${name}_cleanup PROPERTIES FIXTURES_CLEANUP ${name})
endfunction()
