#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace profile {

// The character a UTF-8 text starts with and the bytes it takes; none when the text does not
// start with a whole, shortest, valid sequence (or is empty).
struct Utf8Char {
    char32_t code;
    std::size_t length;
};
std::optional<Utf8Char> FirstUtf8Char(std::string_view utf8);

// Strict UTF-8 to UTF-16, for texts that come as UTF-8 (a command line, a test's literal): one
// that is not valid UTF-8 would otherwise reach the registry changed. Throws
// std::invalid_argument on a malformed sequence.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Appends one code point as UTF-16: a surrogate pair beyond the BMP.
void AppendUtf16(std::u16string &out, char32_t cp);

// UTF-16 back to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace profile
