#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The launchers' own records of their games and prefixes, each read from its text in the format
// the launcher writes it, and as the launcher reads it: the YAML of Lutris and Bottles as PyYAML's
// safe_load reads it (a key given twice keeps its last value, merge keys "<<" are merged). Each
// gives none when the text does not parse or is not shaped as the launcher writes it, so that the
// caller can name the file it skipped.
namespace profile::prefix {

// The part of Lutris's system options that can name a prefix: WINEPREFIX in its "env:", which
// Lutris passes to Wine when the game's own options lead to none.
struct LutrisSystemOptions {
    std::optional<std::string> wineprefix; // none when not given
};

// games/<configpath>.yml of Lutris (YAML, written by PyYAML): its "game:" section, and its own
// "system:" options.
struct LutrisGameConfig {
    std::string exe;    // may be relative to the game's folder, or start with "~"
    std::string prefix; // empty when it names none
    LutrisSystemOptions system;
};
std::optional<LutrisGameConfig> ParseLutrisGame(std::string_view yaml);
// The "system:" options of Lutris's system.yml and of runners/<runner>.yml, which a game's own
// options override.
std::optional<LutrisSystemOptions> ParseLutrisSystemOptions(std::string_view yaml);

// Bottles' data.yml: "custom_bottles_path", where it keeps its bottles instead of its own
// folder; empty when unset.
std::optional<std::string> ParseBottlesCustomPath(std::string_view yaml);
// The "Path" of the placeholder.yml that Bottles leaves in its folder for a bottle made elsewhere.
std::optional<std::string> ParseBottlesPlaceholder(std::string_view yaml);
// The programs a bottle.yml lists ("External_Programs"): each one's "executable" and "path".
std::optional<std::vector<std::string>> ParseBottleProgramFiles(std::string_view yaml);

// Heroic's config.json: where it makes each game's prefix ("defaultWinePrefixDir", or the
// folder of the older "defaultWinePrefix"), and the prefix games share ("winePrefix").
struct HeroicSettings {
    std::string prefix_folder;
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

// Minigalaxy's config.json: "install_dir", the folder it installs games in; empty when unset.
std::optional<std::string> ParseMinigalaxyInstallDir(std::string_view json);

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

// CrossOver's cxoffice.conf: "BottleDir" of its [CrossOver] section, the folder it keeps its
// bottles in; empty when unset.
std::optional<std::string> ParseCrossOverBottleDir(std::string_view conf);

} // namespace profile::prefix
