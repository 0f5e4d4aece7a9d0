#pragma once

#include <filesystem>
#include <string>

namespace profile::wine {

// The Wine prefix the game runs in: the one the player chose for the save under way
// (ChosenPrefix), else $WINEPREFIX when set and not empty, else FindGamePrefix(). Looked for
// anew at each call, since the player may install the game while the window is open. Throws
// RegistryError, or PrefixChoiceError, as FindGamePrefix does, and, creating nothing, when the
// prefix or its user.reg does not exist: Wine treats a half-made prefix differently from a new
// one.
std::filesystem::path FindPrefix();

// The "#arch=" of the prefix's system.reg ("win32", "win64"), or empty when it has none. Throws
// RegistryError when system.reg is there but not a regular file.
std::string PrefixArch(const std::filesystem::path &prefix);

} // namespace profile::wine
