#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace furnelle::test {

// A game added to Steam by hand, with the fields the client writes for "Add a Non-Steam Game"
// (Heroic's and Lutris's "Add to Steam" write the same: Heroic's
// shortcuts/nonesteamgame/nonesteamgame.ts, Lutris's util/steam/shortcut.py).
struct SteamShortcut {
    // None: as older Steam and the tools that add games to it wrote the entry, without one.
    std::optional<std::uint32_t> app_id;
    std::string name;
    std::string exe; // as Steam keeps it, in double quotes
    std::string launch_options = {};
};

// userdata/<user>/config/shortcuts.vdf as Steam's client writes it: binary VDF, integers
// little-endian (the same form protontricks' steam.py and steam-rom-manager read and write),
// each entry's StartDir the folder of its program.
std::string SteamShortcuts(const std::vector<SteamShortcut> &shortcuts);

} // namespace furnelle::test
