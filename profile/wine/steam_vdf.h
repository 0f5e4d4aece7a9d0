#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile::wine {

// The library folders that Steam's steamapps/libraryfolders.vdf names: the "path" of each
// entry, or in the older form the value of each numbered entry. None when the text is not VDF.
std::optional<std::vector<std::string>> SteamLibraryFolders(std::string_view vdf);

// A game added to Steam by hand, from userdata/<user>/config/shortcuts.vdf.
struct SteamShortcut {
    std::uint32_t app_id = 0; // its Proton prefix is steamapps/compatdata/<app_id>/pfx
    std::string name;
    std::string exe; // as Steam keeps it, usually in double quotes
};

// The entries of a shortcuts.vdf, which Steam writes in its binary VDF form. None when the
// data is not that form.
std::optional<std::vector<SteamShortcut>> SteamShortcuts(std::string_view vdf);

} // namespace profile::wine
