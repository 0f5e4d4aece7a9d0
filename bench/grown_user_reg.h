#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace furnelle::bench {

// What the generated keys look like; the check's cost depends on lines and escapes as much as on
// bytes, so each shape stresses another part of it.
enum class Shape {
    // Keys such as Steam, game launchers and the shell leave in a prefix used for years: every
    // value type Wine writes (strings, expandable and multi strings, dwords, qwords, short and
    // long wrapped binary data, default values), escapes in names and data, key classes.
    kWineFresh,
    // Many small keys of a few short values each, as programs keep their settings: strings full
    // of \", \\ and \x escapes, and dwords. Short lines, many of them.
    kSmallKeys,
    // Few keys with long binary and expandable-string data (hex: and hex(2):), wrapped over
    // continuation lines as wineserver wraps them.
    kLongHex,
};

// The shape named on the command line; false when `name` names none.
bool ParseShape(std::string_view name, Shape &shape);

// Returns `base`, a user.reg as Wine wrote it, followed by generated keys of `shape` until the
// text is at least `target_bytes` long; the same every time. Near the middle it holds the game's
// Player0 key with a "Name" and a "Color", as an earlier save leaves them, so that a save of the
// name replaces a value deep inside the file.
std::string GrowUserReg(std::string_view base, std::size_t target_bytes, Shape shape);

} // namespace furnelle::bench
