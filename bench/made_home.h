#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace furnelle::bench {

// Writes a file of a home a benchmark makes, and the folders it goes in. Throws when it cannot.
void WriteMaking(const std::filesystem::path &file, const std::string &bytes);

// A game added to Steam by hand, as shortcuts.vdf lists it.
struct Shortcut {
    std::uint32_t app_id;
    std::string name;
    std::string exe;
};

// shortcuts.vdf in Steam's binary form.
std::string ShortcutsVdf(const std::vector<Shortcut> &games);

} // namespace furnelle::bench
