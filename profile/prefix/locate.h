#pragma once

#include "destination.h"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace profile::prefix {

// A Wine prefix that may be the game's, as the search found it.
struct Candidate {
    std::filesystem::path path;
    std::string launcher; // the first that leads to it, as the search names it
};

// The prefixes to offer where the search cannot tell which one the game reads: those where the
// game is installed, newest user.reg first, then those that hold only its key, then ~/.wine
// where it may be the game's; or none at all. The reason names what was found, or where it
// looked, and what it skipped, and says how to name the prefix from a terminal.
struct Choice {
    std::vector<Candidate> candidates;
    std::string reason;
};

// Where a save goes, looked for anew before each save, since the player may install the game
// while the window is open; only reads. $WINEPREFIX, when set and not empty, is taken as it is
// named, whoever owns it. Else the search of the home decides: the one prefix where the game is
// installed; else the one that holds its key, when no launcher's record of the game was
// skipped; else ~/.wine, when no record was skipped and no prefix shows a sign of the game;
// else the player is to choose. A prefix the search found (through the player's records and
// links, which root, or sudo -E with the player's HOME, follows as well) must belong to the
// owner of the home it started from.
//
// Throws RegistryError, naming what is wrong, where no save can go anywhere: a launcher lists
// the game with a prefix not made yet, which its record decides; the prefix belongs to another
// user; or, creating nothing, the prefix or its user.reg does not exist (Wine treats a half-made
// prefix differently from a new one).
std::variant<Destination, Choice> Locate();

// The prefix the player chose for one save, among a Choice's candidates or any folder, held to
// the home's owner as the search's are. Throws RegistryError, saying what is missing, for a
// folder that is not a whole Wine prefix (user.reg, system.reg and drive_c), such as one that
// holds only a copy of user.reg.
Destination Chosen(const std::filesystem::path &prefix);

} // namespace profile::prefix
