/*
 * Gathers the Wine prefixes that four launchers have on record, and marks which of them belong to
 * the game. A reader for one launcher finds its files, hands their text through ReadFile to a
 * parser from launcher_configs.h, and appends what it learns to the caller's LauncherRecords. A
 * file that is there but does not parse goes into `unreadable`, and reading carries on with the
 * rest. The parsers return strings of their own, so one buffer can serve file after file within a
 * reader. The Heroic reader also fills `unplaced` and `folders`.
 */
#include "launcher_records.h"

#include "launcher_configs.h"
#include "lutris_database.h"
#include "prefix_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>

namespace profile::wine {

namespace fs = std::filesystem;

namespace {

// Uses lstat, so a link counts as existing even when its target is gone. Any failure, such as a
// folder that may not be searched, reads as absent.
bool Exists(const fs::path &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Uses stat, which follows links: a drive_c that is a link to a directory elsewhere still counts.
bool IsDirectory(const fs::path &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "~" and "~/..." as the launchers' own expanduser reads them.
fs::path Expanded(const std::string &path, const fs::path &home)
{
    // Other forms, such as "~name/x", fall through and come back unchanged as relative paths.
    if (path == "~")
        return home;
    // The slash is cut off along with the tilde: joining home with "/x" would discard home, since
    // an absolute right-hand side replaces the left one.
    if (path.starts_with("~/"))
        return home / path.substr(2);
    return path;
}

// The names of a folder's entries that end with `suffix`, sorted so that records are read in
// the same order every time.
std::vector<std::string> Entries(const Folder &folder, std::string_view suffix, bool folders)
{
    std::vector<std::string> names;
    // Every name ends with an empty suffix, so callers that want subfolders pass "" and let the
    // type decide.
    folder.forEach([&](const std::string &name, unsigned char type) {
        if (name.ends_with(suffix) && (!folders || MayBeDirectory(type)))
            names.push_back(name);
    });
    std::ranges::sort(names);
    return names;
}

// A launcher's file `name` in the open folder `at` (whose path is `folder`), parsed by `parse`;
// none when it is missing or unreadable, and named in `out` when it is there but does not parse.
template <typename Parse>
auto ReadFile(int at, const fs::path &folder, const std::string &name, std::string &buffer,
              LauncherRecords &out, Parse &&parse) -> decltype(parse(std::string_view()))
{
    const std::optional<std::string_view> text = ReadRecord(at, name, buffer);
    if (!text)
        return std::nullopt;
    // A missing file has already returned above without a trace; from here on a failure means that
    // the text was read but not understood, which the player should hear of.
    auto parsed = parse(*text);
    if (!parsed)
        out.unreadable.push_back(folder / name);
    return parsed;
}

template <typename Parse>
auto ReadFile(const fs::path &file, std::string &buffer, LauncherRecords &out, Parse &&parse)
{
    // With an empty folder, `folder / name` in the other overload is just the file's own path, so
    // `unreadable` still gets the full path.
    return ReadFile(AT_FDCWD, {}, file.string(), buffer, out, parse);
}

// Lutris's runners that start a Windows program in a prefix.
bool IsWineRunner(const std::string &runner)
{
    return runner == "wine" || runner == "winesteam" || runner == "proton";
}

bool IsWindowsProgram(const std::string &exe)
{
    // The length test comes first because size() - 4 would wrap around for a shorter string and
    // make substr throw. It also turns down a bare ".exe", while "a.exe", with five characters,
    // goes on to the comparison.
    return exe.size() > 4 &&
           EqualsIgnoringCase(std::string_view(exe).substr(exe.size() - 4), ".exe");
}

bool IsPrefix(const fs::path &folder)
{
    return Exists(folder / "user.reg") && IsDirectory(folder / "drive_c");
}

// Lutris's own search for a game's prefix from its program: the first folder up from it that is
// a prefix, or has one in "prefix" or "pfx".
std::optional<fs::path> PrefixAbove(const fs::path &exe)
{
    // For /g/p/drive_c/x/a.exe this tries /g/p/drive_c/x and /g/p/drive_c, then stops at /g/p,
    // which holds both user.reg and drive_c. A relative path runs out at an empty parent and ends
    // the loop.
    for (fs::path folder = exe.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        for (const char *below : {"", "prefix", "pfx"}) {
            // Joining with "" would leave a trailing slash on the path, so the folder itself is
            // used as it is.
            const fs::path candidate = *below ? folder / below : folder;
            if (IsPrefix(candidate))
                return candidate;
        }
        // The root's parent is the root again, so without this the loop would not end. The test
        // stands after the candidates, so the root is searched too.
        if (folder == folder.root_path())
            break;
    }
    return std::nullopt;
}

} // namespace

void ReadLutrisRecords(const fs::path &data, const fs::path &config, const std::string &launcher,
                       const fs::path &home, LauncherRecords &out)
{
    // Keyed by configpath, which is the name of the game's .yml without its extension. When two
    // rows share one, the later row replaces the earlier.
    std::map<std::string, LutrisDatabaseGame> games;
    if (const fs::path database = data / "pga.db"; Exists(database)) {
        if (std::optional<std::vector<LutrisDatabaseGame>> read = ReadLutrisDatabase(database)) {
            // std::move is only a cast here, so configpath is still whole when it picks the entry;
            // the assignment empties `game` afterwards.
            for (LutrisDatabaseGame &game : *read)
                games[game.configpath] = std::move(game);
        } else {
            // Without the database the .yml files are still read; the file name and the program's
            // extension then stand in for the missing name and runner.
            out.unreadable.push_back(database);
        }
    }
    std::string buffer;
    // Both places are searched, and a file of the same name in each is read twice, once per
    // folder.
    for (const fs::path &folder : {data / "games", config / "games"}) {
        const Folder listing(AT_FDCWD, folder.string());
        for (const std::string &name : Entries(listing, ".yml", false)) {
            const std::string configpath = name.substr(0, name.size() - 4);
            const auto listed = games.find(configpath);
            // A game of another runner has no prefix; its file need not be read.
            if (listed != games.end() && !listed->second.runner.empty() &&
                !IsWineRunner(listed->second.runner))
                continue;
            const std::optional<LutrisGameConfig> game =
                ReadFile(listing.fd(), folder, name, buffer, out, ParseLutrisGame);
            if (!game)
                continue;
            fs::path exe = Expanded(game->exe, home);
            // For "bin/a.exe" and a directory "~/Games/x" this gives Games/x/bin/a.exe under home.
            // An empty exe has to stay empty: joined to the directory it could become absolute and
            // start a prefix search for a program that the file does not name.
            if (!game->exe.empty() && exe.is_relative() && listed != games.end() &&
                !listed->second.directory.empty())
                exe = Expanded(listed->second.directory, home) / exe;
            // The program is asked first. Failing that, a listed game is judged by its name or
            // slug, and an unlisted one by its configpath, the one name left.
            const bool names_game = IsGameProgram(game->exe) ||
                                    (listed != games.end() ? NamesGame(listed->second.name) ||
                                                                 NamesGame(listed->second.slug)
                                                           : NamesGame(configpath));
            // Only Lutris's Wine runner looks for a prefix; pga.db names the runner, and without
            // it a Windows program tells.
            const bool wine = listed != games.end() && !listed->second.runner.empty()
                                  ? IsWineRunner(listed->second.runner)
                                  : IsWindowsProgram(game->exe);
            // The order is the rule: a prefix named in the file wins, a search above the program
            // comes next, and ~/.wine is last. That last step is limited to records that name the
            // game, so other programs without a prefix add nothing.
            std::optional<fs::path> prefix;
            if (!game->prefix.empty())
                prefix = Expanded(game->prefix, home);
            else if (wine && exe.is_absolute())
                prefix = PrefixAbove(exe);
            // Without either, Lutris starts Wine without WINEPREFIX, which is Wine's ~/.wine.
            if (!prefix && names_game)
                prefix = home / ".wine";
            if (prefix)
                out.prefixes.push_back({launcher, *prefix, names_game});
        }
    }
}

void ReadHeroicRecords(const fs::path &config, const std::string &launcher, const fs::path &home,
                       LauncherRecords &out)
{
    std::string buffer;
    // Stays empty when config.json is missing or does not parse, which leads to the default folder
    // below and to no shared prefix.
    HeroicSettings settings;
    if (const fs::path file = config / "config.json"; Exists(file)) {
        if (std::optional<HeroicSettings> read = ReadFile(file, buffer, out, ParseHeroicSettings))
            settings = std::move(*read);
    }
    const fs::path prefix_folder = settings.prefix_folder.empty()
                                       ? home / "Games/Heroic/Prefixes"
                                       : Expanded(settings.prefix_folder, home);

    // From app to the prefix in its own file. An app whose file names none is kept with an empty
    // string, which the lookups below treat like an absent one.
    std::map<std::string, std::string> game_prefixes;
    const fs::path games_config = config / "GamesConfig";
    const Folder listing(AT_FDCWD, games_config.string());
    for (const std::string &name : Entries(listing, ".json", false)) {
        const std::string app = name.substr(0, name.size() - 5);
        // The parser needs the app as well as the text, so the lambda binds it and gives ReadFile
        // the one-argument form it calls.
        if (std::optional<std::string> prefix =
                ReadFile(listing.fd(), games_config, name, buffer, out,
                         [&](std::string_view json) { return ParseHeroicGamePrefix(json, app); }))
            game_prefixes[app] = std::move(*prefix);
    }

    std::vector<HeroicInstall> installs;
    if (const fs::path file = config / "gog_store/installed.json"; Exists(file)) {
        if (auto read = ReadFile(file, buffer, out, ParseHeroicGogInstalled)) {
            for (HeroicInstall &install : *read) {
                // A GOG record brings a folder, so the folder's contents decide. A relative one is
                // turned down because AT_FDCWD would resolve it against this process's working
                // directory.
                if (fs::path(install.folder).is_absolute() &&
                    HoldsProgram(AT_FDCWD, install.folder))
                    installs.push_back(std::move(install));
            }
        }
    }
    if (const fs::path file = config / "sideload_apps/library.json"; Exists(file)) {
        if (auto read = ReadFile(file, buffer, out, ParseHeroicSideloaded)) {
            for (HeroicInstall &install : *read) {
                // A sideloaded record is judged by its program or title instead, without a look at
                // the disk.
                if (IsGameProgram(install.executable) || NamesGame(install.title))
                    installs.push_back(std::move(install));
            }
        }
    }
    for (const HeroicInstall &install : installs) {
        const auto prefix = game_prefixes.find(install.app);
        if (prefix != game_prefixes.end() && !prefix->second.empty()) {
            out.prefixes.push_back({launcher, Expanded(prefix->second, home), true});
            // Emptied so that the loop over the remaining prefixes does not add the same one again
            // as not being the game's.
            prefix->second.clear();
        } else {
            // A record without a folder is described by its program, so that the message still
            // points somewhere.
            const std::string where = install.folder.empty() ? install.executable : install.folder;
            // The name is cut at " (", so "Heroic (x)" becomes "Heroic" at the end of the message.
            // Without a bracket, find gives npos and the whole name is used.
            out.unplaced.push_back(launcher + " lists the game in " + where +
                                   " but names no prefix for it yet: start the game once from " +
                                   launcher.substr(0, launcher.find(" (")));
        }
    }
    // What is left belongs to apps that were not matched as the game; these prefixes are passed on
    // too, but marked false.
    for (const auto &[app, prefix] : game_prefixes) {
        if (!prefix.empty())
            out.prefixes.push_back({launcher, Expanded(prefix, home), false});
    }
    if (!settings.shared_prefix.empty())
        out.prefixes.push_back({launcher, Expanded(settings.shared_prefix, home), false});
    // Added whatever was found above, even when Heroic has no config.json and this is the default
    // folder.
    out.folders.push_back({launcher, prefix_folder, true});
}

void ReadBottlesRecords(const fs::path &data, const std::string &launcher, LauncherRecords &out)
{
    std::string buffer;
    std::vector<fs::path> folders;
    if (const fs::path file = data / "data.yml"; Exists(file)) {
        const std::optional<std::string> custom =
            ReadFile(file, buffer, out, ParseBottlesCustomPath);
        // Compared with the default folder, which is added below in any case, so that its bottles
        // are not listed twice.
        if (custom && !custom->empty() && fs::path(*custom) != data / "bottles")
            folders.emplace_back(*custom);
    }
    folders.push_back(data / "bottles");
    for (const fs::path &folder : folders) {
        const Folder listing(AT_FDCWD, folder.string());
        for (const std::string &name : Entries(listing, "", true)) {
            fs::path bottle = folder / name;
            // A placeholder stands for a bottle kept elsewhere, so its path replaces the entry's.
            // If that path cannot be had, the entry is skipped, because the folder holding the
            // placeholder is not the bottle.
            if (Exists(bottle / "placeholder.yml")) {
                const std::optional<std::string> path =
                    ReadFile(bottle / "placeholder.yml", buffer, out, ParseBottlesPlaceholder);
                if (!path || path->empty())
                    continue;
                bottle = *path;
            }
            // A bottle with no bottle.yml, or one that does not parse, is still recorded, as not
            // naming the game. One matching program among those listed is enough to make it true.
            bool names_game = false;
            if (const fs::path file = bottle / "bottle.yml"; Exists(file)) {
                if (auto programs = ReadFile(file, buffer, out, ParseBottleProgramFiles))
                    names_game = std::ranges::any_of(*programs, [](const std::string &program) {
                        return IsGameProgram(program);
                    });
            }
            out.prefixes.push_back({launcher, bottle, names_game});
        }
    }
}

void ReadMinigalaxyRecords(const fs::path &config, const std::string &launcher,
                           const fs::path &home, LauncherRecords &out)
{
    std::string buffer;
    // Stands unless config.json gives a folder that is not empty.
    fs::path install_folder = home / "GOG Games";
    if (const fs::path file = config / "config.json"; Exists(file)) {
        const std::optional<std::string> read =
            ReadFile(file, buffer, out, ParseMinigalaxyInstallDir);
        if (read && !read->empty())
            install_folder = Expanded(*read, home);
    }
    const Folder listing(AT_FDCWD, install_folder.string());
    for (const std::string &name : Entries(listing, "", true)) {
        // The folder's name is tried first, and its contents are looked at only when the name does
        // not tell. HoldsProgram takes the name relative to the open listing.
        const bool names_game = NamesGame(name) || HoldsProgram(listing.fd(), name);
        // The prefix is the "prefix" folder inside the game's own folder. It is recorded without
        // checking that it exists.
        out.prefixes.push_back({launcher, install_folder / name / "prefix", names_game});
    }
}

} // namespace profile::wine
