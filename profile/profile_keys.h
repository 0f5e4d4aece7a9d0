#pragma once

#include <string>
#include <string_view>

namespace profile {

// The keys the game reads, absolute from HKEY_CURRENT_USER. Only version 1.24 is ever written.
inline constexpr std::u16string_view kGameKey = u"\\Software\\Epic MegaGames\\Game";

// player is 0 to 3.
inline std::u16string PlayerKey(int player)
{
    return u"\\Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player" +
           std::u16string(1, static_cast<char16_t>(u'0' + player));
}

} // namespace profile
