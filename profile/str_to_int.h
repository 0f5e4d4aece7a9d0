#pragma once

#include <cstdint>
#include <string_view>

namespace profile {

// Converts the text of a fur box to a signed 32-bit integer.
//
// Accepted: optional blanks (spaces and tabs) around the number, an optional sign, then either
// decimal digits or a "$" or "0x"/"0X" followed by hexadecimal digits, as players of the game
// know them from other settings tools. Anything else, an empty text included, and any value
// outside the signed 32-bit range throws ConversionError: "'abc' is not a valid integer value".
std::int32_t StrToInt(std::u16string_view text);

} // namespace profile
