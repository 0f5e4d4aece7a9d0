// Finding the game's prefix in a home with many Steam prefixes, warm and cold, set against a
// plain walk of the same home.
//
//   discovery_bench WORK RUNS   makes WORK/home (300 Proton prefixes of 300 KB in two Steam
//                               libraries, each with its app's manifest, two games added to
//                               Steam by hand, and the records and prefixes of Lutris, Heroic
//                               and Bottles, the game in a Lutris prefix), then times
//                               FindGamePrefix and the walk RUNS times each, alternately, with
//                               the page cache warm and then cold; prints the figures as JSON
//
// Cold: before each timed run every file of the home is synced and its pages evicted
// (posix_fadvise POSIX_FADV_DONTNEED), only that home's, so that the other work on a shared
// machine keeps its cache. The kernel's caches of folders and inodes stay warm.
#include "bench_output.h"
#include "prefix/game_prefixes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

constexpr int kSteamPrefixes = 300;
constexpr std::size_t kUserRegBytes = 300 * 1024;
const std::string kGameSection = "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                                 "Edition\\\\1.24\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n"
                                 "\"Name\"=\"Jazz\"\n";

void Write(const fs::path &file, const std::string &text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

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
    Write(prefix / "user.reg", UserReg(kUserRegBytes, seed) + extra);
    Write(prefix / "system.reg", "WINE REGISTRY Version 2\n\n#arch=win64\n");
    Write(prefix / "userdef.reg", "WINE REGISTRY Version 2\n\n#arch=win64\n");
    for (const char *folder : {"Program Files/Common Files", "Program Files/Internet Explorer",
                               "Program Files (x86)/Common Files", "ProgramData/Microsoft",
                               "users/steamuser/Documents", "windows/system32"})
        fs::create_directories(prefix / "drive_c" / folder);
}

std::string ShortcutsVdf(const std::vector<std::pair<std::uint32_t, std::string>> &games)
{
    const auto text = [](const std::string &key, const std::string &value) {
        return std::string("\x01", 1) + key + '\0' + value + '\0';
    };
    std::string vdf = std::string(1, '\0') + "shortcuts" + '\0';
    for (std::size_t i = 0; i < games.size(); ++i) {
        vdf += std::string(1, '\0') + std::to_string(i) + '\0';
        vdf += std::string("\x02", 1) + "appid" + '\0';
        for (int b = 0; b < 4; ++b)
            vdf += static_cast<char>(games[i].first >> (8 * b) & 0xff);
        vdf += text("AppName", "Game " + std::to_string(i)) +
               text("Exe", "\"" + games[i].second + "\"") + text("StartDir", "\"/\"") +
               std::string(1, '\0') + "tags" + '\0' + '\x08' + '\x08';
    }
    return vdf + '\x08' + '\x08';
}

void Sql(sqlite3 *database, const std::string &sql)
{
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("pga.db: ") + sqlite3_errmsg(database));
}

// The home; returns the prefix that holds the game.
fs::path MakeHome(const fs::path &home)
{
    fs::remove_all(home);
    const fs::path steam = home / ".local/share/Steam";
    const fs::path library = home / "Drives/games/SteamLibrary";
    Write(steam / "steamapps/libraryfolders.vdf",
          "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
              "\"\n\t\t\"label\"\t\t\"\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
              library.string() + "\"\n\t\t\"label\"\t\t\"\"\n\t}\n}\n");
    for (int i = 0; i < kSteamPrefixes; ++i) {
        const fs::path root = i % 2 == 0 ? steam : library;
        const std::string app = std::to_string(200000 + i * 10);
        MakePrefix(root / "steamapps/compatdata" / app / "pfx", i);
        Write(root / "steamapps" / ("appmanifest_" + app + ".acf"),
              "\"AppState\"\n{\n\t\"appid\"\t\t\"" + app + "\"\n\t\"name\"\t\t\"Game " + app +
                  "\"\n\t\"installdir\"\t\t\"Game " + app + "\"\n}\n");
        Write(root / "steamapps/common" / ("Game " + app) / "game.exe", "MZ");
    }
    // Games added to Steam by hand have no manifest: their prefixes are looked into.
    Write(
        steam / "userdata/12345678/config/shortcuts.vdf",
        ShortcutsVdf({{3000000001u, "/opt/other/other.exe"}, {3000000002u, "/opt/tool/tool.exe"}}));
    MakePrefix(steam / "steamapps/compatdata/3000000001/pfx", 1001);
    MakePrefix(steam / "steamapps/compatdata/3000000002/pfx", 1002);
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(steam, home / ".steam/steam");

    // Lutris: the game and two others in prefixes of their own, and five native games.
    const fs::path lutris = home / ".local/share/lutris";
    fs::create_directories(lutris / "games");
    sqlite3 *database = nullptr;
    if (sqlite3_open((lutris / "pga.db").c_str(), &database) != SQLITE_OK)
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
        Write(lutris / "games" / (slug + "-1700000000.yml"),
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
        Write(home / "Games" / slug / "start.sh", "#!/bin/sh\n");
        Write(lutris / "games" / (slug + "-1700000000.yml"),
              "game:\n  exe: " + (home / "Games" / slug / "start.sh").string() + "\nsystem: {}\n");
        Sql(database, "INSERT INTO games (name, slug, runner, directory, installed, configpath) "
                      "VALUES ('Native " +
                          std::to_string(i) + "', '" + slug + "', 'linux', '" +
                          (home / "Games" / slug).string() + "', 1, '" + slug + "-1700000000')");
    }
    sqlite3_close(database);

    // Heroic: two GOG games, each with its prefix in GamesConfig.
    const fs::path heroic = home / ".config/heroic";
    Write(heroic / "config.json", "{\n  \"defaultSettings\": {\n    \"defaultWinePrefixDir\": \"" +
                                      (home / "Games/Heroic/Prefixes").string() +
                                      "\",\n    \"winePrefix\": \"" +
                                      (home / "Games/Heroic/Prefixes/default").string() +
                                      "\"\n  },\n  \"version\": \"v0\"\n}");
    std::string installed = "{\n\t\"installed\": [";
    for (int i = 0; i < 2; ++i) {
        const std::string app = std::to_string(1400000000 + i);
        const fs::path prefix = home / "Games/Heroic/Prefixes" / ("Game " + app);
        MakePrefix(prefix, 3000 + i);
        Write(heroic / "GamesConfig" / (app + ".json"),
              "{\n  \"" + app + "\": {\n    \"winePrefix\": \"" + prefix.string() +
                  "\"\n  },\n  \"version\": \"v0\"\n}");
        Write(home / "Games/Heroic" / ("Game " + app) / "game.exe", "MZ");
        installed += std::string(i ? "," : "") + "\n\t\t{\n\t\t\t\"appName\": \"" + app +
                     "\",\n\t\t\t\"install_path\": \"" +
                     (home / "Games/Heroic" / ("Game " + app)).string() +
                     "\",\n\t\t\t\"platform\": \"windows\"\n\t\t}";
    }
    Write(heroic / "gog_store/installed.json", installed + "\n\t]\n}");
    MakePrefix(home / "Games/Heroic/Prefixes/default", 3100);

    // Bottles: two bottles; and Wine's own ~/.wine.
    MakePrefix(home / ".local/share/bottles/bottles/Gaming", 4000);
    Write(home / ".local/share/bottles/bottles/Gaming/bottle.yml", "Name: Gaming\nPath: Gaming\n");
    MakePrefix(home / ".local/share/bottles/bottles/Software", 4001);
    Write(home / ".local/share/bottles/bottles/Software/bottle.yml",
          "Name: Software\nPath: Software\n");
    MakePrefix(home / ".wine", 5000);
    return game_prefix;
}

// Calls `each(path, type)` for every entry under `folder`, not following links.
template <typename Each> void Walk(const std::string &folder, Each &&each)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        each(path, entry->d_type);
        if (entry->d_type == DT_DIR)
            Walk(path, each);
    }
    closedir(dir);
}

void Evict(const fs::path &home)
{
    Walk(home.string(), [](const std::string &path, unsigned char type) {
        if (type != DT_REG)
            return;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    });
}

// Bytes this process has read through read() and the like so far.
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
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
        std::size_t entries = 0;
        const auto walk = [&] {
            entries = 0;
            Walk(home.string(), [&](const std::string &, unsigned char) { ++entries; });
        };
        fs::path found;
        const auto search = [&] {
            found = profile::prefix::FindGamePrefix(home);
        };

        search();
        walk();
        const long long before = BytesRead();
        search();
        const long long search_bytes = BytesRead() - before;
        if (found != expected)
            throw std::runtime_error("found " + found.string() + ", not " + expected.string());

        std::vector<double> warm_search, warm_walk, cold_search, cold_walk;
        for (int run = 0; run < runs; ++run) {
            if (run % 2 == 0) {
                warm_search.push_back(TimeMs(search));
                warm_walk.push_back(TimeMs(walk));
            } else {
                warm_walk.push_back(TimeMs(walk));
                warm_search.push_back(TimeMs(search));
            }
        }
        for (int run = 0; run < runs; ++run) {
            Evict(home);
            cold_search.push_back(TimeMs(search));
            Evict(home);
            cold_walk.push_back(TimeMs(walk));
        }
        std::printf("{");
        PrintList("warm_search_ms", warm_search);
        PrintList("warm_walk_ms", warm_walk);
        PrintList("cold_search_ms", cold_search);
        PrintList("cold_walk_ms", cold_walk);
        std::printf("\"entries\": %zu, \"search_bytes_read\": %lld, \"found\": \"%s\"}\n", entries,
                    search_bytes, found.c_str());
        fs::remove_all(home);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "discovery_bench: %s\n", error.what());
        return 1;
    }
}
