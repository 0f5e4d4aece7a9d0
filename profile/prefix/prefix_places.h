#pragma once

#include "launcher_records.h"

#include <span>
#include <string_view>

namespace profile::prefix {

// Where Wine and a launcher keep prefixes. The pattern starts with "~" (the home folder),
// "$XDG_DATA_HOME" or "$XDG_CONFIG_HOME" (with their usual defaults under the home folder). With
// no `read`, the folders it matches are prefixes themselves (or, for Proton, folders holding one
// in "pfx"), a component "*" standing for every entry of its folder, "*.yml" for those whose name
// ends so. With `read`, the pattern is the launcher's own folder (and `also` a second one), whose
// records `read` reads: the launcher's file of this folder (lutris.cpp, steam.cpp, ...).
struct PrefixPlace {
    std::string_view launcher;
    std::string_view pattern;
    ReadRecords read = nullptr;
    std::string_view also = {};
};

// Every place looked in, in the order a prefix found at two of them is named by the first.
std::span<const PrefixPlace> PrefixPlaces();

// Folders of drive_c, relative to it, whose subfolders are where installers put a game.
std::span<const std::string_view> InstallFolders();

// Folders that Wine itself makes in drive_c and its Program Files, where no game is installed.
std::span<const std::string_view> WineFolders();

} // namespace profile::prefix
