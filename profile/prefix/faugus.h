#pragma once

#include "launcher_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Faugus Launcher: games.json in its data folder (each game's prefix, which umu makes with
// Proton) and config.json in its config folder (the folder it makes prefixes in, default
// ~/Faugus; and the games.json of versions before it moved to the data folder), all JSON
// written by Python's json.
namespace profile::prefix {

// Faugus Launcher's config.json: "default-prefix", the folder it makes prefixes in; empty when
// unset.
std::optional<std::string> ParseFaugusDefaultPrefix(std::string_view json);
// A game of Faugus Launcher's games.json: its title, program ("path"), prefix and runner.
struct FaugusGame {
    std::string title;
    std::string path;
    std::string prefix;
    std::string runner;
};
std::optional<std::vector<FaugusGame>> ParseFaugusGames(std::string_view json);

// The place's folder is Faugus Launcher's data folder, `also` its config folder.
void ReadFaugusRecords(const LauncherPlace &place, LauncherRecords &out);

} // namespace profile::prefix
