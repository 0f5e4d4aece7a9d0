// Finding the game's prefix in a home with many Steam prefixes, with the page cache warm and cold.
//
//   discovery_bench WORK RUNS   makes WORK/home (300 Proton prefixes of 300 KB in two Steam
//                               libraries, each with its app's manifest, two games added to
//                               Steam by hand, and the records and prefixes of Lutris, Heroic
//                               and Bottles, the game in a Lutris prefix), then times
//                               Locate RUNS times warm, then RUNS times cold; prints the
//                               times in ms as JSON
//
// Cold: before each timed run every file of the home is synced and its pages evicted, only that
// home's. The kernel's caches of folders and inodes stay warm.
#include "made_home.h"
#include "measure.h"
#include "prefix/locate.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using furnelle::bench::PrintList;
using furnelle::bench::TimeMs;
using furnelle::bench::WriteMaking;

constexpr int kSteamPrefixes = 300;
constexpr std::size_t kUserRegBytes = 300 * 1024;
const std::string kGameSection = "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                                 "Edition\\\\1.24\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n"
                                 "\"Name\"=\"Jazz\"\n";

// A user.reg of `size` bytes in Wine's form, keys of a few values each, as programs leave them.
std::string UserReg(std::size_t size, int seed)
{
    std::string text =
        "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-"
        "1000\n\n#arch=win64\n";
    for (int key = 0; text.size() < size; ++key) {
        text += "\n[Software\\\\Vendor" + std::to_string(seed % 7) + "\\\\Program" +
                std::to_string(key) + "] 1700000000\n#time=1da1b2c3d4e5f60\n";
        for (int value = 0; value < 4; ++value)
            text += "\"Setting" + std::to_string(value) + "\"=\"value " + std::to_string(key) +
                    "\"\n\"Count" + std::to_string(value) + "\"=dword:0000002a\n";
    }
    text.resize(size);
    text += "\n";
    return text;
}

// A prefix as Wine leaves it, without the DLLs: the registry files and drive_c's folders.
void MakePrefix(const fs::path &prefix, int seed, const std::string &extra = {})
{
    WriteMaking(prefix / "user.reg", UserReg(kUserRegBytes, seed) + extra);
    WriteMaking(prefix / "system.reg", "WINE REGISTRY Version 2\n\n#arch=win64\n");
    WriteMaking(prefix / "userdef.reg", "WINE REGISTRY Version 2\n\n#arch=win64\n");
    for (const char *folder : {"Program Files/Common Files", "Program Files/Internet Explorer",
                               "Program Files (x86)/Common Files", "ProgramData/Microsoft",
                               "users/steamuser/Documents", "windows/system32"})
        fs::create_directories(prefix / "drive_c" / folder);
}

// Steam: 300 prefixes of games with their manifests in two libraries, and two games added by
// hand, which have no manifest: their prefixes are looked into.
void MakeSteam(const fs::path &home)
{
    const fs::path steam = home / ".local/share/Steam";
    const fs::path library = home / "Drives/games/SteamLibrary";
    WriteMaking(steam / "steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
                    "\"\n\t\t\"label\"\t\t\"\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                    library.string() + "\"\n\t\t\"label\"\t\t\"\"\n\t}\n}\n");
    for (int i = 0; i < kSteamPrefixes; ++i) {
        const fs::path root = i % 2 == 0 ? steam : library;
        const std::string app = std::to_string(200000 + i * 10);
        MakePrefix(root / "steamapps/compatdata" / app / "pfx", i);
        WriteMaking(root / "steamapps" / ("appmanifest_" + app + ".acf"),
                    "\"AppState\"\n{\n\t\"appid\"\t\t\"" + app + "\"\n\t\"name\"\t\t\"Game " + app +
                        "\"\n\t\"installdir\"\t\t\"Game " + app + "\"\n}\n");
        WriteMaking(root / "steamapps/common" / ("Game " + app) / "game.exe", "MZ");
    }
    WriteMaking(steam / "userdata/12345678/config/shortcuts.vdf",
                furnelle::bench::ShortcutsVdf({{3000000001u, "Other", "/opt/other/other.exe"},
                                               {3000000002u, "Tool", "/opt/tool/tool.exe"}}));
    MakePrefix(steam / "steamapps/compatdata/3000000001/pfx", 1001);
    MakePrefix(steam / "steamapps/compatdata/3000000002/pfx", 1002);
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(steam, home / ".steam/steam");
}

struct DatabaseCloser {
    void operator()(sqlite3 *database) const { sqlite3_close(database); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

void Sql(const Database &database, const std::string &sql)
{
    if (sqlite3_exec(database.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("pga.db: ") + sqlite3_errmsg(database.get()));
}

// Lutris: the game and two others in prefixes of their own, and five native games. Returns the
// game's prefix.
fs::path MakeLutris(const fs::path &home)
{
    const fs::path lutris = home / ".local/share/lutris";
    fs::create_directories(lutris / "games");
    sqlite3 *opened = nullptr;
    const int status = sqlite3_open((lutris / "pga.db").c_str(), &opened);
    const Database database(opened);
    if (status != SQLITE_OK)
        throw std::runtime_error("cannot make pga.db");
    Sql(database, "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, slug TEXT, runner TEXT, "
                  "directory TEXT, installed INTEGER, configpath TEXT)");
    const fs::path game_prefix = home / "Games/jazz-jackrabbit-2";
    const std::vector<std::pair<std::string, std::string>> wine_games{
        {"jazz-jackrabbit-2", "Jazz Jackrabbit 2"},
        {"other-one", "Other One"},
        {"other-two", "Other Two"}};
    for (std::size_t i = 0; i < wine_games.size(); ++i) {
        const auto &[slug, name] = wine_games[i];
        const fs::path prefix = home / "Games" / slug;
        MakePrefix(prefix, 2000 + static_cast<int>(i), i == 0 ? kGameSection : std::string());
        WriteMaking(lutris / "games" / (slug + "-1700000000.yml"),
                    "game:\n  exe: " + (prefix / "drive_c/Games" / name / "game.exe").string() +
                        "\n  prefix: " + prefix.string() +
                        "\nsystem: {}\nwine:\n  version: "
                        "lutris-GE-Proton8-26-x86_64\n");
        Sql(database, "INSERT INTO games (name, slug, runner, directory, installed, configpath) "
                      "VALUES ('" +
                          name + "', '" + slug + "', 'wine', '" + prefix.string() + "', 1, '" +
                          slug + "-1700000000')");
    }
    for (int i = 0; i < 5; ++i) {
        const std::string slug = "native-" + std::to_string(i);
        WriteMaking(home / "Games" / slug / "start.sh", "#!/bin/sh\n");
        WriteMaking(lutris / "games" / (slug + "-1700000000.yml"),
                    "game:\n  exe: " + (home / "Games" / slug / "start.sh").string() +
                        "\nsystem: {}\n");
        Sql(database, "INSERT INTO games (name, slug, runner, directory, installed, configpath) "
                      "VALUES ('Native " +
                          std::to_string(i) + "', '" + slug + "', 'linux', '" +
                          (home / "Games" / slug).string() + "', 1, '" + slug + "-1700000000')");
    }
    return game_prefix;
}

// Heroic: two GOG games, each with its prefix in GamesConfig, and the default prefix.
void MakeHeroic(const fs::path &home)
{
    const fs::path heroic = home / ".config/heroic";
    WriteMaking(heroic / "config.json",
                "{\n  \"defaultSettings\": {\n    \"defaultWinePrefixDir\": \"" +
                    (home / "Games/Heroic/Prefixes").string() + "\",\n    \"winePrefix\": \"" +
                    (home / "Games/Heroic/Prefixes/default").string() +
                    "\"\n  },\n  \"version\": \"v0\"\n}");
    std::string installed = "{\n\t\"installed\": [";
    for (int i = 0; i < 2; ++i) {
        const std::string app = std::to_string(1400000000 + i);
        const fs::path prefix = home / "Games/Heroic/Prefixes" / ("Game " + app);
        MakePrefix(prefix, 3000 + i);
        WriteMaking(heroic / "GamesConfig" / (app + ".json"),
                    "{\n  \"" + app + "\": {\n    \"winePrefix\": \"" + prefix.string() +
                        "\"\n  },\n  \"version\": \"v0\"\n}");
        WriteMaking(home / "Games/Heroic" / ("Game " + app) / "game.exe", "MZ");
        installed += std::string(i ? "," : "") + "\n\t\t{\n\t\t\t\"appName\": \"" + app +
                     "\",\n\t\t\t\"install_path\": \"" +
                     (home / "Games/Heroic" / ("Game " + app)).string() +
                     "\",\n\t\t\t\"platform\": \"windows\"\n\t\t}";
    }
    WriteMaking(heroic / "gog_store/installed.json", installed + "\n\t]\n}");
    MakePrefix(home / "Games/Heroic/Prefixes/default", 3100);
}

// The home; returns the prefix that holds the game.
fs::path MakeHome(const fs::path &home)
{
    fs::remove_all(home);
    MakeSteam(home);
    const fs::path game_prefix = MakeLutris(home);
    MakeHeroic(home);
    // Bottles: two bottles; and Wine's own ~/.wine.
    MakePrefix(home / ".local/share/bottles/bottles/Gaming", 4000);
    WriteMaking(home / ".local/share/bottles/bottles/Gaming/bottle.yml",
                "Name: Gaming\nPath: Gaming\n");
    MakePrefix(home / ".local/share/bottles/bottles/Software", 4001);
    WriteMaking(home / ".local/share/bottles/bottles/Software/bottle.yml",
                "Name: Software\nPath: Software\n");
    MakePrefix(home / ".wine", 5000);
    return game_prefix;
}

void EvictHome(const fs::path &home)
{
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(home)) {
        if (entry.is_regular_file())
            furnelle::bench::EvictFromPageCache(entry.path());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: discovery_bench WORK RUNS\n");
        return 2;
    }
    try {
        const fs::path home = fs::absolute(argv[1]) / "home";
        const int runs = std::stoi(argv[2]);
        const fs::path expected = MakeHome(home);
        setenv("HOME", home.c_str(), 1);
        unsetenv("WINEPREFIX");
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
        fs::path found;
        const auto search = [&] {
            found = std::get<profile::Destination>(profile::prefix::Locate()).prefix;
        };
        search();
        if (found != expected)
            throw std::runtime_error("found " + found.string() + ", not " + expected.string());

        std::vector<double> warm_ms, cold_ms;
        for (int run = 0; run < runs; ++run)
            warm_ms.push_back(TimeMs(search));
        for (int run = 0; run < runs; ++run) {
            EvictHome(home);
            cold_ms.push_back(TimeMs(search));
        }
        std::printf("{");
        PrintList("warm_ms", warm_ms);
        PrintList("cold_ms", cold_ms, true);
        std::printf("}\n");
        fs::remove_all(home);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "discovery_bench: %s\n", error.what());
        return 1;
    }
}
