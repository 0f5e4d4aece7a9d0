#pragma once

#include "destination.h"

#include <array>
#include <string>
#include <string_view>

namespace profile {

// The checked states of the player buttons P0 to P3.
using PlayerChecks = std::array<bool, 4>;

// The texts are the boxes' own, UTF-16 (registry.h says why). Each command writes into its
// destination only: HKEY_CURRENT_USER on Windows, the prefix it names on Linux (looked for
// before the save, by prefix/locate.h).

// Writes "Name" for every checked player, the text exactly as typed.
void SaveName(const Destination &destination, const PlayerChecks &players,
              std::u16string_view name);

// Writes the 4-byte "Color" record for every checked player from the fur boxes bo1 to bo4.
// Throws ConversionError, before anything is opened, when a box does not hold an integer.
void SaveFur(const Destination &destination, const PlayerChecks &players,
             const std::array<std::u16string, 4> &fur);

// Writes "NetServerName" in the game key, whichever player is checked.
void SaveServer(const Destination &destination, std::u16string_view server);

} // namespace profile
