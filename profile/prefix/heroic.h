#pragma once

#include "launcher_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Heroic: its config folder's config.json (the folder for prefixes, the shared prefix),
// GamesConfig (each game's prefix) and the lists of installed games (GOG's, Epic's through
// Legendary, Amazon's through Nile, ZOOM's, and games added by hand), all JSON.
namespace profile::prefix {

// Heroic's config.json: the folders it makes each game's prefix in ("defaultWinePrefix", where
// its install dialog puts it, and "defaultWinePrefixDir", which newer Heroic writes beside it),
// and the prefix games share ("winePrefix").
struct HeroicSettings {
    std::vector<std::string> prefix_folders;
    std::string shared_prefix;
};
std::optional<HeroicSettings> ParseHeroicSettings(std::string_view json);
// GamesConfig/<app>.json: the game's "winePrefix"; empty when it has none.
std::optional<std::string> ParseHeroicGamePrefix(std::string_view json, std::string_view app);

// A game a Heroic library file lists as installed: GOG's gog_store/installed.json (its folder),
// sideload_apps/library.json (its program and title), Legendary's (Epic)
// legendaryConfig/legendary/installed.json (folder, program and title), Nile's (Amazon)
// nile_config/nile/installed.json (its folder) and zoom_store/installed.json (folder and program).
struct HeroicInstall {
    std::string app;
    std::string folder;
    std::string executable; // relative to the folder for Legendary's
    std::string title;
    std::string platform; // empty when the file does not say
};
std::optional<std::vector<HeroicInstall>> ParseHeroicGogInstalled(std::string_view json);
std::optional<std::vector<HeroicInstall>> ParseHeroicSideloaded(std::string_view json);
std::optional<std::vector<HeroicInstall>> ParseLegendaryInstalled(std::string_view json);
std::optional<std::vector<HeroicInstall>> ParseNileInstalled(std::string_view json);
std::optional<std::vector<HeroicInstall>> ParseHeroicZoomInstalled(std::string_view json);

// The place's folder is Heroic's config folder.
void ReadHeroicRecords(const LauncherPlace &place, LauncherRecords &out);

} // namespace profile::prefix
