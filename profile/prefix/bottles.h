#pragma once

#include "launcher_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bottles: data.yml in its data folder (a bottles folder chosen by the player), and in the
// bottles folder each bottle's bottle.yml, or the placeholder.yml naming where a bottle made
// elsewhere is, all YAML written by PyYAML.
namespace profile::prefix {

// Bottles' data.yml: "custom_bottles_path", where it keeps its bottles instead of its own
// folder; empty when unset.
std::optional<std::string> ParseBottlesCustomPath(std::string_view yaml);
// The "Path" of the placeholder.yml that Bottles leaves in its folder for a bottle made elsewhere.
std::optional<std::string> ParseBottlesPlaceholder(std::string_view yaml);
// The programs a bottle.yml lists ("External_Programs"): each one's "executable" and "path".
std::optional<std::vector<std::string>> ParseBottleProgramFiles(std::string_view yaml);

// The place's folder is Bottles' data folder.
void ReadBottlesRecords(const LauncherPlace &place, LauncherRecords &out);

} // namespace profile::prefix
