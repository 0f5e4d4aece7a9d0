#pragma once

#include "launcher_records.h"

#include <optional>
#include <string>
#include <string_view>

// Minigalaxy: config.json in its config folder names the folder it installs games in; each
// game has its folder there, and the game's prefix in that folder's "prefix".
namespace profile::prefix {

// Minigalaxy's config.json: "install_dir", the folder it installs games in; empty when unset.
std::optional<std::string> ParseMinigalaxyInstallDir(std::string_view json);

// The place's folder is Minigalaxy's config folder.
void ReadMinigalaxyRecords(const LauncherPlace &place, LauncherRecords &out);

} // namespace profile::prefix
