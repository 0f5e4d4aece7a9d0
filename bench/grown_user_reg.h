#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace furnelle::bench {

// The player key that every grown file holds near its middle, with a "Name" and a "Color", as an
// earlier save leaves them; a save of the name then replaces a value deep inside the file.
inline constexpr std::string_view kPlayerKey =
    "Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player0";

// Returns `base`, a user.reg as Wine wrote it, followed by generated keys until the text is at
// least `target_bytes` long. The keys look like those that Steam, game launchers and the shell
// leave in a prefix that has been used for years: every value type Wine writes (strings,
// expandable and multi strings, dwords, qwords, short and long wrapped binary data, default
// values), escapes in names and data, key classes. The same seed gives the same text.
std::string GrowUserReg(std::string_view base, std::size_t target_bytes, std::uint32_t seed = 1);

} // namespace furnelle::bench
