#pragma once

#include "launcher_records.h"

#include <optional>
#include <string>
#include <string_view>

// Lutris: games/<configpath>.yml in its data folder (older versions: its config folder), the
// list of games in pga.db beside them (lutris_database), and the system options of system.yml
// and runners/<runner>.yml, all YAML written by PyYAML.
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

// A game's prefix is its "prefix:", else the first folder from its "exe:" up that is a prefix
// or has one in "prefix" or "pfx", else the WINEPREFIX of its system options, else ~/.wine.
// The place's folder is Lutris's data folder, `also` its config folder.
void ReadLutrisRecords(const LauncherPlace &place, LauncherRecords &out);

} // namespace profile::prefix
