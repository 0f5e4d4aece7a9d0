#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The launchers' own records of their games and prefixes, each read from its text in the format
// the launcher writes it. Each gives none when the text does not parse or is not shaped as the
// launcher writes it, so that the caller can name the file it skipped.
namespace profile::wine {

// games/<configpath>.yml of Lutris (YAML, written by PyYAML): its "game:" section.
struct LutrisGameConfig {
    std::string exe;    // may be relative to the game's folder, or start with "~"
    std::string prefix; // empty when it names none
};
std::optional<LutrisGameConfig> ParseLutrisGame(std::string_view yaml);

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

// A game a Heroic library file lists as installed: GOG's gog_store/installed.json (its folder)
// and sideload_apps/library.json (its program and title).
struct HeroicInstall {
    std::string app;
    std::string folder;
    std::string executable;
    std::string title;
};
std::optional<std::vector<HeroicInstall>> ParseHeroicGogInstalled(std::string_view json);
std::optional<std::vector<HeroicInstall>> ParseHeroicSideloaded(std::string_view json);

// Minigalaxy's config.json: "install_dir", the folder it installs games in; empty when unset.
std::optional<std::string> ParseMinigalaxyInstallDir(std::string_view json);

} // namespace profile::wine
