#include "reg_text.h"

#include "utf16.h"

#include <array>
#include <cstdio>

namespace profile::wine {

namespace {

bool IsHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsOctalDigit(char16_t c)
{
    return c >= '0' && c <= '7';
}

unsigned HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// Decodes one UTF-8 sequence at text[pos]; a byte that does not start a valid sequence stands
// for itself, as it would in an old Latin-1 file.
char32_t DecodeAt(std::string_view text, std::size_t &pos)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(pos);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                                                        : 1;
    if (length > 1 && pos + length <= text.size()) {
        char32_t cp = lead & (0x7Fu >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length && valid; ++k) {
            valid = (byte(pos + k) & 0xC0u) == 0x80u;
            cp = (cp << 6) | (byte(pos + k) & 0x3Fu);
        }
        if (valid) {
            pos += length;
            return cp;
        }
    }
    ++pos;
    return lead;
}

char16_t FoldCase(char16_t c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<char16_t>(c - 'a' + 'A');
    if (c == 0x0131) // dotless i
        return 'I';
    if (c == 0x017F) // long s
        return 'S';
    return c;
}

} // namespace

std::size_t ParseEscaped(std::string_view line, std::size_t pos, char close, std::u16string *out)
{
    if (!out)
        return EndOfEscaped(line, pos, close);
    while (pos < line.size() && line[pos] != close) {
        if (line[pos] != '\\') {
            AppendUtf16(*out, DecodeAt(line, pos));
            continue;
        }
        if (++pos >= line.size())
            return std::string_view::npos;
        char16_t c = static_cast<unsigned char>(line[pos++]);
        switch (c) {
        case 'a':
            c = '\a';
            break;
        case 'b':
            c = '\b';
            break;
        case 'e':
            c = 0x1B;
            break;
        case 'f':
            c = '\f';
            break;
        case 'n':
            c = '\n';
            break;
        case 'r':
            c = '\r';
            break;
        case 't':
            c = '\t';
            break;
        case 'v':
            c = '\v';
            break;
        case 'x':
            if (pos < line.size() && IsHexDigit(static_cast<unsigned char>(line[pos]))) {
                unsigned value = 0;
                for (int digits = 0; digits < 4 && pos < line.size() &&
                                     IsHexDigit(static_cast<unsigned char>(line[pos]));
                     ++digits)
                    value = value * 16 + HexValue(line[pos++]);
                c = static_cast<char16_t>(value);
            }
            break;
        default:
            if (IsOctalDigit(c)) {
                unsigned value = c - u'0';
                for (int digits = 1; digits < 3 && pos < line.size() &&
                                     IsOctalDigit(static_cast<unsigned char>(line[pos]));
                     ++digits)
                    value = value * 8 + static_cast<unsigned>(line[pos++] - '0');
                c = static_cast<char16_t>(value);
            }
            // Any other escaped character stands for itself.
            break;
        }
        out->push_back(c);
    }
    return pos < line.size() ? pos + 1 : std::string_view::npos;
}

std::size_t DecodedLength(std::string_view text)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++length) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80)
            return std::string_view::npos;
        if (c == '\\') {
            if (++i == text.size())
                return std::string_view::npos;
            const auto escaped = static_cast<unsigned char>(text[i]);
            if (escaped >= 0x80 || escaped == 'x' || IsOctalDigit(escaped))
                return std::string_view::npos;
        }
    }
    return length;
}

void AppendEscaped(std::string &out, std::u16string_view text, std::string_view specials)
{
    static constexpr std::string_view kControls = ".......abtnvfr.............e....";
    std::array<char, 16> buffer{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
        const bool has_next = i + 1 < text.size();
        if (c > 127) {
            // A following hex digit would be read as part of a short escape, so pad to four.
            const bool pad = has_next && next < 128 && IsHexDigit(next);
            std::snprintf(buffer.data(), buffer.size(), pad ? "\\x%04x" : "\\x%x", unsigned{c});
            out += buffer.data();
        } else if (c < 32) {
            if (kControls[c] != '.') {
                out.push_back('\\');
                out.push_back(kControls[c]);
            } else {
                const bool pad = has_next && IsOctalDigit(next);
                std::snprintf(buffer.data(), buffer.size(), pad ? "\\%03o" : "\\%o", unsigned{c});
                out += buffer.data();
            }
        } else {
            const char ascii = static_cast<char>(c);
            if (ascii == '\\' || specials.find(ascii) != std::string_view::npos)
                out.push_back('\\');
            out.push_back(ascii);
        }
    }
}

bool NamesEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

void AppendHexData(std::string &out, std::span<const std::uint8_t> data, std::size_t column,
                   std::string_view eol)
{
    static constexpr std::string_view kDigits = "0123456789abcdef";
    out += "hex:";
    column += 4;
    for (std::size_t i = 0; i < data.size(); ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xF]);
        column += 2;
        if (i + 1 < data.size()) {
            out.push_back(',');
            if (++column > 76) {
                out += "\\";
                out += eol;
                out += "  ";
                column = 2;
            }
        }
    }
}

std::string FileTimeHex(std::uint64_t filetime)
{
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%x%08x", static_cast<unsigned>(filetime >> 32),
                  static_cast<unsigned>(filetime & 0xFFFFFFFFu));
    return buffer.data();
}

} // namespace profile::wine
