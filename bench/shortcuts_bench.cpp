// The search's cost in a home with many Steam libraries and many games added to Steam by hand:
// it should grow with the size of the records, not with libraries times games.
//
//   shortcuts_bench WORK LIBRARIES SHORTCUTS RUNS   makes WORK/home: one Steam folder whose
//                                                   libraryfolders.vdf names LIBRARIES library
//                                                   folders (each with a compatdata folder of
//                                                   one app's prefix) and whose shortcuts.vdf
//                                                   lists SHORTCUTS games added by hand, each
//                                                   named Jazz2.exe and none run yet; times
//                                                   SearchGamePrefixes RUNS times after one
//                                                   untimed run; prints the times in ms as JSON
#include "made_home.h"
#include "measure.h"
#include "prefix/game_prefixes.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void MakeHome(const fs::path &home, int libraries, int shortcuts)
{
    fs::remove_all(home);
    const fs::path steam = home / ".local/share/Steam";
    std::string vdf =
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() + "\"\n\t}\n";
    for (int i = 0; i < libraries; ++i) {
        const fs::path library = home / "Drives" / ("library-" + std::to_string(i));
        fs::create_directories(library / "steamapps/compatdata" / std::to_string(200000 + i));
        vdf += "\t\"" + std::to_string(i + 1) + "\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() +
               "\"\n\t}\n";
    }
    furnelle::bench::WriteMaking(steam / "steamapps/libraryfolders.vdf", vdf + "}\n");
    std::vector<furnelle::bench::Shortcut> games;
    for (int i = 0; i < shortcuts; ++i)
        games.push_back({3000000000u + static_cast<std::uint32_t>(i),
                         "JJ2 copy " + std::to_string(i),
                         "/opt/jj2-" + std::to_string(i) + "/Jazz2.exe"});
    furnelle::bench::WriteMaking(steam / "userdata/12345678/config/shortcuts.vdf",
                                 furnelle::bench::ShortcutsVdf(games));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: shortcuts_bench WORK LIBRARIES SHORTCUTS RUNS\n");
        return 2;
    }
    try {
        const fs::path home = fs::absolute(argv[1]) / "home";
        const int runs = std::stoi(argv[4]);
        MakeHome(home, std::stoi(argv[2]), std::stoi(argv[3]));
        setenv("HOME", home.c_str(), 1);
        unsetenv("WINEPREFIX");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        const auto search = [&] {
            (void)profile::prefix::SearchGamePrefixes(home);
        };
        search();
        std::vector<double> search_ms;
        for (int run = 0; run < runs; ++run)
            search_ms.push_back(furnelle::bench::TimeMs(search));
        std::printf("{");
        furnelle::bench::PrintList("search_ms", search_ms, true);
        std::printf("}\n");
        fs::remove_all(home);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "shortcuts_bench: %s\n", error.what());
        return 1;
    }
}
