// Finding the game's prefix in a home, set against the save it comes before.
//
//   find_prefix_bench HOME PREFIX RUNS   both, alternately, RUNS times each in this process
//                                        after one untimed run of each; prints their times in
//                                        ms as JSON, and the prefix that was found
//
// HOME is a home with launchers' prefixes in it, of which exactly one holds the game; PREFIX is
// a throwaway Wine prefix whose user.reg the save rewrites every time (through WINEPREFIX, so
// that the save's own time has no search in it).
#include "measure.h"
#include "prefix/locate.h"
#include "save_commands.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using furnelle::bench::PrintList;
using furnelle::bench::TimeMs;

fs::path Find(const char *home)
{
    setenv("HOME", home, 1);
    unsetenv("WINEPREFIX");
    return std::get<profile::Destination>(profile::prefix::Locate()).prefix;
}

void Save(const char *prefix, int run)
{
    setenv("WINEPREFIX", prefix, 1);
    const auto destination = std::get<profile::Destination>(profile::prefix::Locate());
    profile::SaveName(destination, {true, false, false, false}, run % 2 == 0 ? u"Spaz" : u"Lori");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: find_prefix_bench HOME PREFIX RUNS\n");
        return 2;
    }
    try {
        const char *home = argv[1];
        const char *prefix = argv[2];
        const int runs = std::stoi(argv[3]);
        fs::path found = Find(home);
        Save(prefix, 0);
        std::vector<double> find_ms;
        std::vector<double> save_ms;
        for (int run = 0; run < runs; ++run) {
            // Each pair starts with the other one in turn, so neither always follows the other.
            if (run % 2 == 0) {
                find_ms.push_back(TimeMs([&] { found = Find(home); }));
                save_ms.push_back(TimeMs([&] { Save(prefix, run); }));
            } else {
                save_ms.push_back(TimeMs([&] { Save(prefix, run); }));
                find_ms.push_back(TimeMs([&] { found = Find(home); }));
            }
        }
        std::printf("{");
        PrintList("find_ms", find_ms);
        PrintList("save_ms", save_ms);
        std::printf("\"found\": \"%s\"}\n", found.c_str());
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "find_prefix_bench: %s\n", error.what());
        return 1;
    }
}
