#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace profile::prefix {

struct GamePrefix {
    std::filesystem::path path;
    std::filesystem::file_time_type user_reg_written;
    std::string launcher; // the first that leads to it
    // Whether the game is installed there: a launcher's record names it for the game, or its
    // drive_c holds the program. Else the prefix holds only the game's key, which stays when the
    // game is uninstalled (Heroic keeps the prefix by default, and so does PlayOnLinux).
    bool installed = false;
};

struct GameSearch {
    std::vector<GamePrefix> found; // newest user.reg first
    // Launchers' records of the game whose prefix is not made yet, as sentences.
    std::vector<std::string> pending;
    // Launchers' files that exist but were skipped: they do not parse, cannot be read, or are
    // larger than any launcher writes (RecordLimit()). Any of them may name the game's prefix.
    std::vector<std::filesystem::path> unreadable;
};

// The prefixes under `home` that hold the game: those the launchers' own records name for the
// game (whether or not it has run), and at the places of PrefixPlaces() and those the records
// name, those whose drive_c holds its program in one of the InstallFolders() or, when that
// does not, whose user.reg has a section of the game's key. A Steam app's own prefix is not
// looked into. Only reads, never starts Wine, and passes over what it cannot read. A prefix
// reached by two ways is counted once.
GameSearch SearchGamePrefixes(const std::filesystem::path &home);

} // namespace profile::prefix
