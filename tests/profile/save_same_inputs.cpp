// The Windows half of BothStores.LeaveTheSameValuesForTheSameInputs: the same saves, through the
// Windows backend, into HKEY_CURRENT_USER, which the Wine prefix it runs in holds.
#include "same_inputs.h"

#include <cstdio>
#include <exception>

int main()
{
    try {
        furnelle::test::SaveTheSameInputs(profile::Destination{});
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
