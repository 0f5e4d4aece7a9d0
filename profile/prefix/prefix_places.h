#pragma once

#include <span>
#include <string_view>

namespace profile::prefix {

// What the folders a place's pattern matches are.
enum class PlaceKind {
    Prefix,     // prefixes themselves (or, for Proton, folders holding one in "pfx")
    SteamRoot,  // Steam installations: steamapps/compatdata/*/pfx of it and of every library
                // folder its steamapps/libraryfolders.vdf names, and the prefixes of the games
                // its userdata/*/config/shortcuts.vdf lists
    Lutris,     // Lutris's data folder (and `also`, its config folder): ReadLutrisRecords
    Heroic,     // Heroic's config folder: ReadHeroicRecords
    Bottles,    // Bottles' data folder: ReadBottlesRecords
    Minigalaxy, // Minigalaxy's config folder: ReadMinigalaxyRecords
    Faugus,     // Faugus Launcher's data folder (and `also`, its config folder): ReadFaugusRecords
    CrossOver,  // CrossOver's cxoffice.conf: ReadCrossOverRecords
};

// Where Wine and a launcher keep prefixes. The pattern starts with "~" (the home folder),
// "$XDG_DATA_HOME" or "$XDG_CONFIG_HOME" (with their usual defaults under the home folder); a
// component "*" stands for every entry of its folder, "*.yml" for those whose name ends so.
struct PrefixPlace {
    std::string_view launcher;
    std::string_view pattern;
    PlaceKind kind;
    // A matched folder without user.reg may be one that Proton was given, with the prefix in
    // its "pfx".
    bool proton_inside = false;
    std::string_view also = {};
};

// Every place looked in, in the order a prefix found at two of them is named by the first.
std::span<const PrefixPlace> PrefixPlaces();

// Folders of drive_c, relative to it, whose subfolders are where installers put a game.
std::span<const std::string_view> InstallFolders();

// Folders that Wine itself makes in drive_c and its Program Files, where no game is installed.
std::span<const std::string_view> WineFolders();

} // namespace profile::prefix
