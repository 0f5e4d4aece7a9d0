#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace profile::prefix {

// A prefix that a launcher's record names.
struct PrefixRecord {
    std::string launcher;
    std::filesystem::path prefix; // or a Proton folder with the prefix in its "pfx"
    bool names_game = false;      // the record is of the game: its program, or its name
};

// A folder in which a launcher makes one prefix per entry (entries' "pfx" too, for Proton).
struct PrefixFolder {
    std::string launcher;
    std::filesystem::path folder;
    bool two_levels = false; // the entries of its entries as well
};

// What the launchers' own files say, in the order read.
struct LauncherRecords {
    std::vector<PrefixRecord> prefixes;
    std::vector<PrefixFolder> folders;
    // Files that exist but do not parse, each skipped.
    std::vector<std::filesystem::path> unreadable;
    // Records of the game that name no prefix for it yet, as sentences.
    std::vector<std::string> unplaced;
};

// Lutris keeps games/<configpath>.yml in its data folder (older versions: its config folder)
// and the list of games in pga.db beside them. A game's prefix is its "prefix:", else the first
// folder from its "exe:" up that is a prefix or has one in "prefix" or "pfx", else ~/.wine.
void ReadLutrisRecords(const std::filesystem::path &data, const std::filesystem::path &config,
                       const std::string &launcher, const std::filesystem::path &home,
                       LauncherRecords &out);

// Heroic's config folder: config.json (the folder for prefixes, the shared prefix), GamesConfig
// (each game's prefix) and the lists of installed games (GOG's, Epic's through Legendary,
// Amazon's through Nile, ZOOM's, and games added by hand).
void ReadHeroicRecords(const std::filesystem::path &config, const std::string &launcher,
                       const std::filesystem::path &home, LauncherRecords &out);

// Bottles' data folder: data.yml (a bottles folder chosen by the player), and in the bottles
// folder each bottle, or the placeholder.yml naming where a bottle made elsewhere is.
void ReadBottlesRecords(const std::filesystem::path &data, const std::string &launcher,
                        LauncherRecords &out);

// Minigalaxy's config folder: config.json's install folder, where each game has its folder and
// the game's prefix in that folder's "prefix".
void ReadMinigalaxyRecords(const std::filesystem::path &config, const std::string &launcher,
                           const std::filesystem::path &home, LauncherRecords &out);

// Faugus Launcher's data folder (games.json: each game's prefix, which umu makes with Proton)
// and config folder (config.json: the folder it makes prefixes in, default ~/Faugus; and the
// games.json of versions before it moved to the data folder).
void ReadFaugusRecords(const std::filesystem::path &data, const std::filesystem::path &config,
                       const std::string &launcher, const std::filesystem::path &home,
                       LauncherRecords &out);

// CrossOver's ~/.cxoffice/cxoffice.conf: the folder of bottles its BottleDir names.
void ReadCrossOverRecords(const std::filesystem::path &conf, const std::string &launcher,
                          const std::filesystem::path &home, LauncherRecords &out);

} // namespace profile::prefix
