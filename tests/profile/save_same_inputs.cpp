// The Windows half of BothStores.LeaveTheSameValuesForTheSameInputs: the same saves, through the
// Windows backend, into whatever registry the Wine prefix it runs in holds.
#include "same_inputs.h"

#include <cstdio>
#include <exception>

int main()
{
    try {
        furnelle::test::SaveTheSameInputs();
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
