#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace profile::wine {

// The "prefix:" of the "game:" section of a Lutris game configuration (YAML, as Lutris writes
// it: block style, plain or quoted scalars), or empty when it names none.
std::string LutrisGamePrefix(std::string_view yaml);

// The library folders that Steam's steamapps/libraryfolders.vdf names: the "path" of each
// entry, or in the older form the value of each numbered entry.
std::vector<std::string> SteamLibraryFolders(std::string_view vdf);

} // namespace profile::wine
