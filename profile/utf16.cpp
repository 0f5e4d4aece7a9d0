/*
 * Converts text between UTF-8 and UTF-16, strictly in one direction and leniently in the other.
 * Utf8ToUtf16 takes one character at a time from FirstUtf8Char, hands its code point to
 * AppendUtf16 and throws at the first bad sequence. Utf16ToUtf8 does its own decoding and encoding
 * and replaces what it cannot pair. No state is kept between calls.
 */
#include "utf16.h"

#include <cstdint>
#include <stdexcept>

namespace profile {

void AppendUtf16(std::u16string &out, char32_t cp)
{
    // U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give
    // 0xDE00. The range of cp is not checked here.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

std::optional<Utf8Char> FirstUtf8Char(std::string_view utf8)
{
    if (utf8.empty())
        return std::nullopt;
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests below.
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint8_t>(utf8[i]);
    };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80)
        return Utf8Char{lead, 1};
    // 0xC0 and 0xC1 could only start overlong forms, so two-byte sequences need no overlong test
    // later.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    // Must precede the loop, which reads the continuation bytes without a bounds check.
    if (length > utf8.size())
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0u) != 0x80u)
            return std::nullopt;
        cp = (cp << 6) | (byte(k) & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return std::nullopt;
    return Utf8Char{cp, length};
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input, as no character takes more UTF-16 units than UTF-8 bytes.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const std::optional<Utf8Char> c = FirstUtf8Char(utf8);
        if (!c)
            throw std::invalid_argument("the text is not valid UTF-8");
        AppendUtf16(out, c->code);
        // The length is at least 1, so the loop ends.
        utf8.remove_prefix(c->length);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Only this unit is replaced; the next one is examined afresh.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace profile
