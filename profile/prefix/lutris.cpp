#include "lutris.h"

#include "lutris_database.h"
#include "py_yaml.h"

#include <map>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

// WINEPREFIX of the "env:" of a "system:" section.
std::optional<LutrisSystemOptions> LutrisSystem(const YamlPairs &root, PyYaml &yaml)
{
    const std::optional<YamlPairs> system = YamlSection(root, "system", yaml);
    if (!system)
        return std::nullopt;
    const std::optional<YamlPairs> env = YamlSection(*system, "env", yaml);
    if (!env)
        return std::nullopt;
    LutrisSystemOptions options;
    if (const YAML::Node *prefix = Find(*env, "WINEPREFIX")) {
        if (!IsMissing(prefix) && !prefix->IsScalar())
            return std::nullopt;
        // Given empty, or null, it still names no prefix Wine can use.
        options.wineprefix = IsMissing(prefix) ? std::string() : YamlScalar(*prefix);
    }
    return options;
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

std::optional<LutrisGameConfig> ParseLutrisGame(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    if (!root)
        return std::nullopt;
    const std::optional<YamlPairs> game = YamlSection(*root, "game", reader);
    if (!game)
        return std::nullopt;
    std::optional<std::string> exe = YamlText(*game, "exe");
    std::optional<std::string> prefix = YamlText(*game, "prefix");
    std::optional<LutrisSystemOptions> system = LutrisSystem(*root, reader);
    if (!exe || !prefix || !system)
        return std::nullopt;
    return LutrisGameConfig{std::move(*exe), std::move(*prefix), std::move(*system)};
}

std::optional<LutrisSystemOptions> ParseLutrisSystemOptions(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    return root ? LutrisSystem(*root, reader) : std::nullopt;
}

void ReadLutrisRecords(const LauncherPlace &place, LauncherRecords &out)
{
    const fs::path &data = place.folder;
    const fs::path &config = place.also;
    const std::string &launcher = place.launcher;
    const fs::path &home = place.home;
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

} // namespace profile::prefix
