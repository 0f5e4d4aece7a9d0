#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace profile::wine {

struct GamePrefix {
    std::filesystem::path path;
    std::filesystem::file_time_type user_reg_written;
};

// The prefixes under `home` that hold the game, newest user.reg first: those at the places of
// PrefixPlaces() whose user.reg has a section of the game's key or whose drive_c holds its
// program in one of the InstallFolders(). Only reads, never starts Wine, and passes over what
// it cannot read. A prefix reached by two ways is counted once.
std::vector<GamePrefix> FindGamePrefixes(const std::filesystem::path &home);

// The one prefix that holds the game, or none when no prefix does. Throws RegistryError naming
// them, newest first, when more than one does: a save must not guess which one the game reads.
std::optional<std::filesystem::path> FindGamePrefix(const std::filesystem::path &home);

} // namespace profile::wine
