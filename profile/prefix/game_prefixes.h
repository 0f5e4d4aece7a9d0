#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace profile::prefix {

struct GamePrefix {
    std::filesystem::path path;
    std::filesystem::file_time_type user_reg_written;
    std::string launcher; // the first that leads to it
};

struct GameSearch {
    std::vector<GamePrefix> found; // newest user.reg first
    // Launchers' records of the game whose prefix is not made yet, as sentences.
    std::vector<std::string> pending;
    // Launchers' files that exist but were skipped: they do not parse, cannot be read, or are
    // larger than any launcher writes (RecordLimit()).
    std::vector<std::filesystem::path> unreadable;
};

// The prefixes under `home` that hold the game: those the launchers' own records name for the
// game (whether or not it has run), and at the places of PrefixPlaces() and those the records
// name, those whose drive_c holds its program in one of the InstallFolders() or, when that
// does not, whose user.reg has a section of the game's key. A Steam app's own prefix is not
// looked into. Only reads, never starts Wine, and passes over what it cannot read. A prefix
// reached by two ways is counted once.
GameSearch SearchGamePrefixes(const std::filesystem::path &home);

// The one prefix that holds the game, or ~/.wine when none does and it exists. Throws, saving
// nothing: PrefixChoiceError when more than one does (naming them, newest first) and when there
// is no ~/.wine (naming where it looked), so that the player may choose; RegistryError when a
// launcher lists the game with a prefix not made yet, which its record decides. A save must not
// guess which prefix the game reads.
std::filesystem::path FindGamePrefix(const std::filesystem::path &home);

} // namespace profile::prefix
