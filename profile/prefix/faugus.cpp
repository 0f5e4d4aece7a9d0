/*
 * Collects the prefixes of Faugus Launcher's games and the folder it makes prefixes in.
 * ReadFaugusRecords takes the folder from config.json, falling back to a default, then goes
 * through games.json and sorts each game into a prefix, a note in out.unplaced or nothing. The
 * folder is appended last, whatever became of the two files.
 */
#include "faugus.h"

#include "json_values.h"

namespace profile::prefix {

namespace fs = std::filesystem;

std::optional<std::string> ParseFaugusDefaultPrefix(std::string_view json)
{
    const std::optional<Json> root = LoadJsonObject(json);
    return root ? JsonText(*root, "default-prefix") : std::nullopt;
}

std::optional<std::vector<FaugusGame>> ParseFaugusGames(std::string_view json)
{
    const std::optional<Json> root = LoadJsonArray(json);
    if (!root)
        return std::nullopt;
    return JsonEntries<FaugusGame>(*root, [](const Json &entry) -> std::optional<FaugusGame> {
        std::optional<std::string> title = JsonText(entry, "title");
        std::optional<std::string> path = JsonText(entry, "path");
        std::optional<std::string> prefix = JsonText(entry, "prefix");
        std::optional<std::string> runner = JsonText(entry, "runner");
        // A game needs all four texts, but an empty one is still a text: an empty prefix passes
        // here and is dealt with in ReadFaugusRecords.
        if (!title || !path || !prefix || !runner)
            return std::nullopt;
        return FaugusGame{std::move(*title), std::move(*path), std::move(*prefix),
                          std::move(*runner)};
    });
}

void ReadFaugusRecords(const LauncherPlace &place, LauncherRecords &out)
{
    const fs::path &data = place.folder;
    const fs::path &config = place.also;
    const std::string &launcher = place.launcher;
    const fs::path &home = place.home;
    // Faugus Launcher expands "~" and variables in the paths it keeps (its expand_path).
    const auto expanded = [&](const std::string &path) {
        return Expanded(WithVariables(path), home);
    };
    std::string buffer;
    // Holds unless config.json gives a path that is not empty.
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
    // With a games.json in both folders, the one in the config folder is not read.
    if (!Exists(games))
        games = config / "games.json";
    if (Exists(games)) {
        if (const std::optional<std::vector<FaugusGame>> read =
                ReadFile(games, buffer, out, ParseFaugusGames)) {
            for (const FaugusGame &game : *read) {
                // A Linux game runs without a prefix.
                if (game.runner == "Linux-Native")
                    continue;
                // Either the program or the title is enough, so a game started through another
                // program is still recognised by its title.
                const bool names_game = IsGameProgram(game.path) || NamesGame(game.title);
                // A prefix is recorded even when the entry is not the game, with names_game
                // telling them apart. An empty prefix is worth a note only for the game itself;
                // other entries are dropped.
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

} // namespace profile::prefix
