# One warning policy for every target of ours, which each links PRIVATE so that it reaches no
# one else's; CI turns the warnings into errors.
add_library(furnelle_warnings INTERFACE)
if(MSVC)
    target_compile_options(furnelle_warnings INTERFACE /W4 $<$<BOOL:${FURNELLE_WERROR}>:/WX>)
else()
    target_compile_options(furnelle_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
        -Wconversion -Wsign-conversion $<$<BOOL:${FURNELLE_WERROR}>:-Werror>)
    # A view or pointer into a temporary that dies at the end of its statement, which clang tells
    # (on by default, named here so that it stays on).
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(furnelle_warnings INTERFACE -Wdangling-gsl)
    endif()
endif()
