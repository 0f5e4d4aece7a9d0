#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace profile::prefix {

// The Wine prefix the game runs in, and the one user whose files a save may write in it: Wine
// runs only in a prefix its user owns, and writes a user.reg of that user. $WINEPREFIX, when set
// and not empty, is taken as it is named, whoever owns it; a prefix the search found (through the
// player's records and links, which root, or sudo -E with the player's HOME, follows as well) must
// belong to the owner of the home it started from.
struct Prefix {
    std::filesystem::path path;
    uid_t owner = 0;
};

// The prefix the player chose for the save under way (ChosenPrefix), else $WINEPREFIX, else
// FindGamePrefix(), looked for anew at each call, since the player may install the
// game while the window is open. Throws RegistryError, or PrefixChoiceError, as FindGamePrefix
// does; when the prefix found belongs to another user than the home's, naming both; and, creating
// nothing, when the prefix or its user.reg does not exist: Wine treats a half-made prefix
// differently from a new one.
Prefix FindPrefixAndOwner();

} // namespace profile::prefix
