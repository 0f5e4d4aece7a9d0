#pragma once

#include <string>
#include <string_view>

namespace profile {

// The keys the game reads, absolute from HKEY_CURRENT_USER. Only version 1.24 is ever written.
inline constexpr std::string_view kGameKey = "\\Software\\Epic MegaGames\\Game";

inline std::string PlayerKey(int player)
{
    return "\\Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player" +
           std::to_string(player);
}

} // namespace profile
