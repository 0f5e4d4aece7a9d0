#pragma once

#ifndef _WIN32
#include <sys/types.h>

#include <filesystem>
#endif

namespace profile {

// Where one save goes, decided before the save starts and handed to it, so that the store writes
// exactly where it is told and never looks for a place itself.
//
// On Windows there is one place, HKEY_CURRENT_USER, which a Destination stands for as it is. On
// Linux and macOS it is the Wine prefix the game runs in, and the one user whose files a save may
// write in it: Wine runs only in a prefix its user owns, and writes a user.reg of that user.
struct Destination {
#ifndef _WIN32
    std::filesystem::path prefix;
    uid_t owner = 0;
#endif
};

} // namespace profile
