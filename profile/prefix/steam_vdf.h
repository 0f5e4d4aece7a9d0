#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile::prefix {

// The library folders that Steam's steamapps/libraryfolders.vdf names: the "path" of each
// entry, or in the older form the value of each numbered entry. None when the text is not VDF.
std::optional<std::vector<std::string>> SteamLibraryFolders(std::string_view vdf);

// A game added to Steam by hand, from userdata/<user>/config/shortcuts.vdf.
struct SteamShortcut {
    // Its Proton prefix is steamapps/compatdata/<app_id>/pfx. An entry without one (older
    // Steam wrote none), or with 0, has the id Steam works out from it: SteamShortcutId.
    std::uint32_t app_id = 0;
    std::string name;
    std::string exe; // as Steam keeps it, usually in double quotes
    std::string launch_options;
};

// The entries of a shortcuts.vdf, which Steam writes in its binary VDF form, read up to the
// end mark of its root as Steam reads it: bytes after that mark (left by a tool that wrote a
// shorter file over a longer one) are not part of it. None when the data is not that form.
std::optional<std::vector<SteamShortcut>> SteamShortcuts(std::string_view vdf);

// The compatibility tool chosen for each app, by its id, in Steam's config/config.vdf
// ("InstallConfigStore" "Software" "Valve" "Steam" "CompatToolMapping"): "name" of each entry,
// empty when it names none. None when the text is not VDF.
std::optional<std::map<std::string, std::string>> SteamCompatTools(std::string_view vdf);

// The id Steam gives a game added by hand that has none of its own: the CRC-32 of its "Exe"
// and "AppName" as they are kept, with the top bit set.
std::uint32_t SteamShortcutId(std::string_view exe, std::string_view name);

} // namespace profile::prefix
