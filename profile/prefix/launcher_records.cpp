#include "launcher_records.h"

#include "launcher_configs.h"
#include "lutris_database.h"
#include "prefix_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const fs::path &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "~" and "~/..." as the launchers' own expanduser reads them.
fs::path Expanded(const std::string &path, const fs::path &home)
{
    if (path == "~")
        return home;
    if (path.starts_with("~/"))
        return home / path.substr(2);
    return path;
}

// "$NAME" and "${NAME}" replaced by the variable's value, as Python's os.path.expandvars does
// (and CrossOver its settings): a variable that is not set is left as it is written.
std::string WithVariables(const std::string &text)
{
    const auto is_name = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t begin = at + 1;
        std::size_t end = begin;
        std::size_t after = begin;
        if (text[at] == '$' && begin < text.size() && text[begin] == '{') {
            end = text.find('}', begin);
            if (end != std::string::npos) {
                ++begin;
                after = end + 1;
            } else {
                end = begin;
            }
        } else if (text[at] == '$') {
            while (end < text.size() && is_name(text[end]))
                ++end;
            after = end;
        }
        const char *value =
            end > begin ? std::getenv(text.substr(begin, end - begin).c_str()) : nullptr;
        if (text[at] == '$' && value) {
            out += value;
            at = after;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// The names of a folder's entries that end with `suffix`, sorted so that records are read in
// the same order every time.
std::vector<std::string> Entries(const Folder &folder, std::string_view suffix, bool folders)
{
    std::vector<std::string> names;
    folder.ForEach([&](const std::string &name, unsigned char type) {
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
    auto parsed = parse(*text);
    if (!parsed)
        out.unreadable.push_back(folder / name);
    return parsed;
}

template <typename Parse>
auto ReadFile(const fs::path &file, std::string &buffer, LauncherRecords &out, Parse &&parse)
{
    return ReadFile(AT_FDCWD, {}, file.string(), buffer, out, parse);
}

// WINEPREFIX as one level of Lutris's system options sets it, and the file that does; no file
// when it sets none.
struct LutrisLevel {
    std::optional<std::string> wineprefix;
    fs::path file;
};

// Lutris's runners that start a Windows program in a prefix.
bool IsWineRunner(const std::string &runner)
{
    return runner == "wine" || runner == "winesteam" || runner == "proton";
}

bool IsWindowsProgram(const std::string &exe)
{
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
    for (fs::path folder = exe.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        for (const char *below : {"", "prefix", "pfx"}) {
            const fs::path candidate = *below ? folder / below : folder;
            if (IsPrefix(candidate))
                return candidate;
        }
        if (folder == folder.root_path())
            break;
    }
    return std::nullopt;
}

} // namespace

void ReadLutrisRecords(const fs::path &data, const fs::path &config, const std::string &launcher,
                       const fs::path &home, LauncherRecords &out)
{
    std::map<std::string, LutrisDatabaseGame> games;
    if (const fs::path database = data / "pga.db"; Exists(database)) {
        if (std::optional<std::vector<LutrisDatabaseGame>> read = ReadLutrisDatabase(database)) {
            for (LutrisDatabaseGame &game : *read)
                games[game.configpath] = std::move(game);
        } else {
            out.unreadable.push_back(database);
        }
    }
    std::string buffer;
    // The system options below a game's own, in the folder its file is in: system.yml, then
    // runners/<runner>.yml, each overriding the one before, as Lutris's LutrisConfig merges them.
    std::map<fs::path, LutrisLevel> levels;
    const auto level = [&](const fs::path &file) -> const LutrisLevel & {
        auto [it, added] = levels.try_emplace(file);
        if (added && Exists(file)) {
            if (std::optional<LutrisSystemOptions> read =
                    ReadFile(file, buffer, out, ParseLutrisSystemOptions);
                read && read->wineprefix)
                it->second = {*read->wineprefix, file};
        }
        return it->second;
    };
    for (const fs::path &folder : {data, config}) {
        const fs::path games_folder = folder / "games";
        const Folder listing(AT_FDCWD, games_folder.string());
        for (const std::string &name : Entries(listing, ".yml", false)) {
            const std::string configpath = name.substr(0, name.size() - 4);
            const auto listed = games.find(configpath);
            const bool runner_known = listed != games.end() && !listed->second.runner.empty();
            // A game of another runner has no prefix; its file need not be read.
            if (runner_known && !IsWineRunner(listed->second.runner))
                continue;
            const std::optional<LutrisGameConfig> game =
                ReadFile(listing.Fd(), games_folder, name, buffer, out, ParseLutrisGame);
            if (!game)
                continue;
            fs::path exe = Expanded(game->exe, home);
            if (!game->exe.empty() && exe.is_relative() && listed != games.end() &&
                !listed->second.directory.empty())
                exe = Expanded(listed->second.directory, home) / exe;
            const bool names_game = IsGameProgram(game->exe) ||
                                    (listed != games.end() ? NamesGame(listed->second.name) ||
                                                                 NamesGame(listed->second.slug)
                                                           : NamesGame(configpath));
            // Only Lutris's Wine runner looks for a prefix; pga.db names the runner, and without
            // it a Windows program tells.
            const bool wine =
                runner_known ? IsWineRunner(listed->second.runner) : IsWindowsProgram(game->exe);
            std::optional<fs::path> prefix;
            if (!game->prefix.empty())
                prefix = Expanded(game->prefix, home);
            else if (wine && exe.is_absolute())
                prefix = PrefixAbove(exe);
            if (!prefix) {
                // Without either, Lutris leaves WINEPREFIX as its system options set it, else
                // unset, which is Wine's ~/.wine.
                const std::string runner = runner_known ? listed->second.runner : "wine";
                LutrisLevel env = level(folder / "system.yml");
                if (const LutrisLevel &runner_level = level(folder / "runners" / (runner + ".yml"));
                    !runner_level.file.empty())
                    env = runner_level;
                if (game->system.wineprefix)
                    env = {game->system.wineprefix, games_folder / name};
                if (env.file.empty()) {
                    if (names_game)
                        prefix = home / ".wine";
                } else if (fs::path(*env.wineprefix).is_absolute()) {
                    prefix = *env.wineprefix;
                } else if (names_game) {
                    // Wine takes only an absolute WINEPREFIX, and Lutris passes it as written.
                    out.unplaced.push_back(launcher + " lists the game with WINEPREFIX=" +
                                           *env.wineprefix + " in " + env.file.string() +
                                           ", which is not an absolute path, so Wine cannot use "
                                           "it");
                }
            }
            if (prefix)
                out.prefixes.push_back({launcher, *prefix, names_game});
        }
    }
}

void ReadHeroicRecords(const fs::path &config, const std::string &launcher, const fs::path &home,
                       LauncherRecords &out)
{
    std::string buffer;
    HeroicSettings settings;
    if (const fs::path file = config / "config.json"; Exists(file)) {
        if (std::optional<HeroicSettings> read = ReadFile(file, buffer, out, ParseHeroicSettings))
            settings = std::move(*read);
    }
    const fs::path prefix_folder = settings.prefix_folder.empty()
                                       ? home / "Games/Heroic/Prefixes"
                                       : Expanded(settings.prefix_folder, home);

    std::map<std::string, std::string> game_prefixes;
    const fs::path games_config = config / "GamesConfig";
    const Folder listing(AT_FDCWD, games_config.string());
    for (const std::string &name : Entries(listing, ".json", false)) {
        const std::string app = name.substr(0, name.size() - 5);
        if (std::optional<std::string> prefix =
                ReadFile(listing.Fd(), games_config, name, buffer, out,
                         [&](std::string_view json) { return ParseHeroicGamePrefix(json, app); }))
            game_prefixes[app] = std::move(*prefix);
    }

    // The stores' lists of installed games; a game is the game when its record names the
    // program or the title, or its folder holds the program or is named after the game. A game
    // installed for Linux or macOS runs without a prefix.
    std::vector<HeroicInstall> installs;
    const auto read_installs = [&](const char *file, auto &&parse) {
        const fs::path path = config / file;
        if (!Exists(path))
            return;
        std::optional<std::vector<HeroicInstall>> read = ReadFile(path, buffer, out, parse);
        if (!read)
            return;
        for (HeroicInstall &install : *read) {
            const fs::path folder(install.folder);
            const bool in_folder =
                folder.is_absolute() &&
                (HoldsProgram(AT_FDCWD, install.folder) || NamesGame(folder.filename().string()));
            const bool windows =
                install.platform.empty() || EqualsIgnoringCase(install.platform, "windows");
            if (windows && (in_folder || IsGameProgram(install.executable) ||
                            (!install.title.empty() && NamesGame(install.title))))
                installs.push_back(std::move(install));
        }
    };
    read_installs("gog_store/installed.json", ParseHeroicGogInstalled);
    read_installs("sideload_apps/library.json", ParseHeroicSideloaded);
    read_installs("legendaryConfig/legendary/installed.json", ParseLegendaryInstalled);
    read_installs("nile_config/nile/installed.json", ParseNileInstalled);
    read_installs("zoom_store/installed.json", ParseHeroicZoomInstalled);
    for (const HeroicInstall &install : installs) {
        const auto prefix = game_prefixes.find(install.app);
        if (prefix != game_prefixes.end() && !prefix->second.empty()) {
            out.prefixes.push_back({launcher, Expanded(prefix->second, home), true});
            prefix->second.clear();
        } else {
            const std::string where = install.folder.empty() ? install.executable : install.folder;
            out.unplaced.push_back(launcher + " lists the game in " + where +
                                   " but names no prefix for it yet: start the game once from " +
                                   launcher.substr(0, launcher.find(" (")));
        }
    }
    for (const auto &[app, prefix] : game_prefixes) {
        if (!prefix.empty())
            out.prefixes.push_back({launcher, Expanded(prefix, home), false});
    }
    if (!settings.shared_prefix.empty())
        out.prefixes.push_back({launcher, Expanded(settings.shared_prefix, home), false});
    out.folders.push_back({launcher, prefix_folder, true});
}

void ReadBottlesRecords(const fs::path &data, const std::string &launcher, LauncherRecords &out)
{
    std::string buffer;
    std::vector<fs::path> folders;
    if (const fs::path file = data / "data.yml"; Exists(file)) {
        const std::optional<std::string> custom =
            ReadFile(file, buffer, out, ParseBottlesCustomPath);
        if (custom && !custom->empty() && fs::path(*custom) != data / "bottles")
            folders.emplace_back(*custom);
    }
    folders.push_back(data / "bottles");
    for (const fs::path &folder : folders) {
        const Folder listing(AT_FDCWD, folder.string());
        for (const std::string &name : Entries(listing, "", true)) {
            fs::path bottle = folder / name;
            if (Exists(bottle / "placeholder.yml")) {
                const std::optional<std::string> path =
                    ReadFile(bottle / "placeholder.yml", buffer, out, ParseBottlesPlaceholder);
                if (!path || path->empty())
                    continue;
                bottle = *path;
            }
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
    fs::path install_folder = home / "GOG Games";
    if (const fs::path file = config / "config.json"; Exists(file)) {
        const std::optional<std::string> read =
            ReadFile(file, buffer, out, ParseMinigalaxyInstallDir);
        if (read && !read->empty())
            install_folder = Expanded(*read, home);
    }
    const Folder listing(AT_FDCWD, install_folder.string());
    for (const std::string &name : Entries(listing, "", true)) {
        const bool names_game = NamesGame(name) || HoldsProgram(listing.Fd(), name);
        out.prefixes.push_back({launcher, install_folder / name / "prefix", names_game});
    }
}

void ReadFaugusRecords(const fs::path &data, const fs::path &config, const std::string &launcher,
                       const fs::path &home, LauncherRecords &out)
{
    // Faugus Launcher expands "~" and variables in the paths it keeps (its expand_path).
    const auto expanded = [&](const std::string &path) {
        return Expanded(WithVariables(path), home);
    };
    std::string buffer;
    fs::path prefix_folder = home / "Faugus";
    if (const fs::path file = config / "config.json"; Exists(file)) {
        const std::optional<std::string> read =
            ReadFile(file, buffer, out, ParseFaugusDefaultPrefix);
        if (read && !read->empty())
            prefix_folder = expanded(*read);
    }
    // It moved games.json from its config folder to its data folder, and reads only that one
    // once it has.
    fs::path games = data / "games.json";
    if (!Exists(games))
        games = config / "games.json";
    if (Exists(games)) {
        if (const std::optional<std::vector<FaugusGame>> read =
                ReadFile(games, buffer, out, ParseFaugusGames)) {
            for (const FaugusGame &game : *read) {
                // A Linux game runs without a prefix.
                if (game.runner == "Linux-Native")
                    continue;
                const bool names_game = IsGameProgram(game.path) || NamesGame(game.title);
                if (!game.prefix.empty())
                    out.prefixes.push_back({launcher, expanded(game.prefix), names_game});
                else if (names_game)
                    out.unplaced.push_back(launcher + " lists the game in " + game.path +
                                           " with an empty prefix, in which umu cannot start it");
            }
        }
    }
    out.folders.push_back({launcher, prefix_folder, false});
}

void ReadCrossOverRecords(const fs::path &conf, const std::string &launcher, const fs::path &home,
                          LauncherRecords &out)
{
    if (!Exists(conf))
        return;
    std::string buffer;
    const std::optional<std::string> folder = ReadFile(conf, buffer, out, ParseCrossOverBottleDir);
    if (folder && !folder->empty())
        out.folders.push_back({launcher, Expanded(WithVariables(*folder), home), false});
}

} // namespace profile::prefix
