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
//                                                   untimed run; prints the figures as JSON
#include "bench_output.h"
#include "prefix/game_prefixes.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::PrintList;
using bench::TimeMs;

void Write(const fs::path &file, const std::string &text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// shortcuts.vdf in Steam's binary form: `count` games, each with its own app id.
std::string ShortcutsVdf(int count)
{
    const auto text = [](const std::string &key, const std::string &value) {
        return std::string("\x01", 1) + key + '\0' + value + '\0';
    };
    std::string vdf = std::string(1, '\0') + "shortcuts" + '\0';
    for (int i = 0; i < count; ++i) {
        const std::uint32_t app_id = 3000000000u + static_cast<std::uint32_t>(i);
        vdf += std::string(1, '\0') + std::to_string(i) + '\0';
        vdf += std::string("\x02", 1) + "appid" + '\0';
        for (int b = 0; b < 4; ++b)
            vdf += static_cast<char>(app_id >> (8 * b) & 0xff);
        vdf += text("AppName", "JJ2 copy " + std::to_string(i)) +
               text("Exe", "\"/opt/jj2-" + std::to_string(i) + "/Jazz2.exe\"") +
               text("StartDir", "\"/opt/jj2-" + std::to_string(i) + "/\"") + std::string(1, '\0') +
               "tags" + '\0' + '\x08' + '\x08';
    }
    return vdf + '\x08' + '\x08';
}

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
    Write(steam / "steamapps/libraryfolders.vdf", vdf + "}\n");
    Write(steam / "userdata/12345678/config/shortcuts.vdf", ShortcutsVdf(shortcuts));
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
        const int libraries = std::stoi(argv[2]);
        const int shortcuts = std::stoi(argv[3]);
        const int runs = std::stoi(argv[4]);
        MakeHome(home, libraries, shortcuts);
        setenv("HOME", home.c_str(), 1);
        unsetenv("WINEPREFIX");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        profile::prefix::GameSearch found;
        const auto search = [&] {
            found = profile::prefix::SearchGamePrefixes(home);
        };
        search();
        std::vector<double> search_ms;
        for (int run = 0; run < runs; ++run)
            search_ms.push_back(TimeMs(search));
        std::printf("{");
        PrintList("search_ms", search_ms);
        std::printf("\"libraries\": %d, \"shortcuts\": %d, \"pending\": %zu}\n", libraries,
                    shortcuts, found.pending.size());
        fs::remove_all(home);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "shortcuts_bench: %s\n", error.what());
        return 1;
    }
}
