/*
 * Translates between the text of Wine's registry files and UTF-16, and compares the names and key
 * paths found there. ParseEscaped and AppendEscaped are the two directions of the escape syntax.
 * DecodedLength and SurelyDifferent work on the raw bytes, to answer simple cases without
 * decoding, and say so when they cannot. Name comparison rests on FoldCase, which maps one unit to
 * one unit. The remaining functions write binary data and file times as hex.
 */
#include "reg_text.h"

#include "utf16.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace profile::wine {

namespace {

bool IsOctalDigit(char16_t c)
{
    return c >= '0' && c <= '7';
}

// The caller must have checked the character with IsHexDigit: whatever is not 0-9 or a-f is taken
// as A-F.
unsigned HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// Decodes one UTF-8 sequence at text[pos] as wineserver does, which drops what it cannot decode
// (a stray byte, a cut-off or overlong sequence, a value past U+10FFFF) and takes an encoded
// surrogate as it is. `strict` becomes false where that is not what a strict decoder reads.
void DecodeAt(std::string_view text, std::size_t &pos, std::u16string &out, bool &strict)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    const unsigned char lead = byte(pos++);
    if (lead < 0x80) {
        out.push_back(lead);
        return;
    }
    // The lead bytes 0xC0, 0xC1 and those above 0xF4 cannot start a valid sequence, so they get 0
    // here, as a stray continuation byte does, and are dropped below.
    const std::size_t following = lead >= 0xF0 && lead <= 0xF4   ? 3
                                  : lead >= 0xE0 && lead <= 0xEF ? 2
                                  : lead >= 0xC2 && lead <= 0xDF ? 1
                                                                 : 0;
    // The least value that needs this many following bytes. E0 80 80 decodes to 0, which is under
    // 0x800, so it is overlong.
    static constexpr char32_t kLeast[] = {0x80, 0x80, 0x800, 0x10000};
    char32_t cp = lead & (0x3Fu >> following);
    std::size_t k = 0;
    // Stops at the first byte that does not continue the sequence and leaves it unread: in E2 41
    // the E2 is dropped and the 41 is still read as "A".
    for (; k < following && pos < text.size() && (byte(pos) & 0xC0u) == 0x80u; ++k)
        cp = (cp << 6) | (byte(pos++) & 0x3Fu);
    if (following == 0 || k < following || cp < kLeast[following] || cp > 0x10FFFF) {
        strict = false;
        return;
    }
    if (cp >= 0xD800 && cp <= 0xDFFF)
        strict = false;
    AppendUtf16(out, cp);
}

// Wine's own table of how names compare (case_fold.inc): each unit maps to its lower case.
struct FoldRun {
    char16_t first;
    char16_t last;
    // The distance between the units a run maps: with 2, every other unit from `first` on is
    // mapped and those between are left alone.
    char16_t step;
    // Added modulo 65536, so a lower case that lies below its upper case has a wrapped offset:
    // 0xFFFF means one less.
    char16_t offset;
};

// The runs must be sorted by `first` and must not overlap, because FoldCase finds the run by
// binary search.
constexpr FoldRun kFoldRuns[] = {
#include "case_fold.inc"
};

} // namespace

// `pos` is the first character after the opening delimiter, and the result is the position just
// past the closing one, or npos when the text is not closed. Without `out` the end is found but
// nothing is decoded, and `strict` is left untouched.
std::size_t ParseEscaped(std::string_view line, std::size_t pos, char close, std::u16string *out,
                         bool *strict)
{
    if (!out)
        return EndOfEscaped(line, pos, close);
    bool decoded_strictly = true;
    while (pos < line.size() && line[pos] != close) {
        if (line[pos] != '\\' || pos + 1 >= line.size()) {
            // A backslash as the last character has nothing to escape, so the text cannot be
            // closed.
            if (line[pos] == '\\')
                return std::string_view::npos;
            DecodeAt(line, pos, *out, decoded_strictly);
            continue;
        }
        char16_t c = static_cast<unsigned char>(line[++pos]);
        if (c >= 0x80) {
            // An escaped byte of a multi-byte character is that character, as Wine reads it.
            DecodeAt(line, pos, *out, decoded_strictly);
            continue;
        }
        ++pos;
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
            // Takes at most four digits: \x41 is "A", and \x12345 is U+1234 followed by "5". With
            // no digit after it, the x stands for itself.
            if (pos < line.size() && IsHexDigit(line[pos])) {
                unsigned value = 0;
                for (int digits = 0; digits < 4 && pos < line.size() && IsHexDigit(line[pos]);
                     ++digits)
                    value = value * 16 + HexValue(line[pos++]);
                c = static_cast<char16_t>(value);
            }
            break;
        default:
            if (IsOctalDigit(c)) {
                // The first digit is already in `c`, so the count starts at 1. \101 gives 65, and
                // the largest, \777, gives 511, which fits in one unit.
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
    if (strict)
        *strict = decoded_strictly;
    return pos < line.size() ? pos + 1 : std::string_view::npos;
}

// Counts the UTF-16 units that the text decodes to when that is plain from the bytes: four bytes
// a\\b give 3. npos means that only decoding can tell, as for non-ASCII bytes and numeric escapes,
// or that the text ends in a lone backslash.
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

// True is proof that the names differ; false means only that the caller has to decode and compare.
// A difference in length proves nothing here, so false is also the answer when one is the start of
// the other.
bool SurelyDifferent(std::string_view name, std::string_view written)
{
    const std::size_t common = std::min(name.size(), written.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto a = static_cast<unsigned char>(name[i]);
        const auto b = static_cast<unsigned char>(written[i]);
        // Bytes above 127 start characters that may fold to ASCII ones; a backslash, an escape
        // that may decode to the other side's character.
        if (a >= 0x80 || b >= 0x80)
            return false;
        if (a == '\\' || b == '\\') {
            // A doubled backslash on both sides is the same single character, so both pairs are
            // passed over and the comparison goes on: a\\b and a\\c still differ at the last
            // letter.
            if (a != b || i + 1 == common || name[i + 1] != '\\' || written[i + 1] != '\\')
                return false;
            ++i;
        } else if (FoldCase(a) != FoldCase(b)) {
            return true;
        }
    }
    return false;
}

void AppendEscaped(std::string &out, std::u16string_view text, std::string_view specials)
{
    // Indexed by the control character: position 10 holds "n" for a line feed. A dot marks one
    // without a letter, which is written in octal.
    static constexpr std::string_view kControls = ".......abtnvfr.............e....";
    std::array<char, 16> buffer{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
        const bool has_next = i + 1 < text.size();
        if (c > 127) {
            // A following hex digit would be read as part of a short escape, so pad to four.
            const bool pad = has_next && next < 128 && IsHexDigit(next);
            // U+00E9 before "a" is written \x00e9a; unpadded, \xe9a would read back as U+0E9A.
            std::snprintf(buffer.data(), buffer.size(), pad ? "\\x%04x" : "\\x%x", unsigned{c});
            out += buffer.data();
        } else if (c < 32) {
            if (kControls[c] != '.') {
                out.push_back('\\');
                out.push_back(kControls[c]);
            } else {
                // The octal form has the same trouble: U+0001 before "2" is written \0012, since
                // \12 would read back as a line feed.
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

char16_t FoldCase(char16_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c - 'A' + 'a') : c;
    // Finds the first run that starts past `c`; the one before it is the only run that can hold
    // `c`.
    const auto *run =
        std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                         [](char16_t unit, const FoldRun &r) { return unit < r.first; });
    if (run == std::begin(kFoldRuns))
        return c;
    --run;
    if (c > run->last || (c - run->first) % run->step != 0)
        return c;
    return static_cast<char16_t>(c + run->offset);
}

bool NamesEqual(std::u16string_view a, std::u16string_view b)
{
    // Folding keeps the number of units, so names of different length cannot be equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

// Tells whether `path` is `key` itself, one of its ancestors, or neither. Whole parts are
// compared: Software is above Software\Wine, but Soft is elsewhere. Repeated, leading and trailing
// separators do not count.
KeyPlace PlaceOfKey(std::u16string_view path, std::u16string_view key)
{
    // The next part at or after `pos`, past any separators; empty at the end.
    const auto next_part = [](std::u16string_view text, std::size_t &pos) {
        while (pos < text.size() && text[pos] == u'\\')
            ++pos;
        const std::size_t begin = pos;
        while (pos < text.size() && text[pos] != u'\\')
            ++pos;
        return text.substr(begin, pos - begin);
    };
    std::size_t in_path = 0;
    std::size_t in_key = 0;
    for (;;) {
        const std::u16string_view part = next_part(path, in_path);
        const std::u16string_view key_part = next_part(key, in_key);
        // The path ran out first, or together with the key. An empty path is therefore above any
        // key that has a part.
        if (part.empty())
            return key_part.empty() ? KeyPlace::Same : KeyPlace::Above;
        if (key_part.empty() || !NamesEqual(part, key_part))
            return KeyPlace::Elsewhere;
    }
}

// `column` is how much of the current line is already written before the type, so that the first
// line breaks at the right place.
void AppendHexData(std::string &out, std::span<const std::uint8_t> data, std::size_t column,
                   std::string_view eol, std::string_view type)
{
    static constexpr std::string_view kDigits = "0123456789abcdef";
    out += type;
    out += ':';
    column += type.size() + 1;
    for (std::size_t i = 0; i < data.size(); ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xF]);
        column += 2;
        if (i + 1 < data.size()) {
            out.push_back(',');
            // Lines break after a comma and only when more data follows, so the output does not
            // end in a continuation. A continued line starts at column 2 and gains 3 per byte, so
            // it breaks after 25 bytes, at 77.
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
    // The low half is padded to eight digits so that its leading zeros survive: 0x100000002 gives
    // "100000002", not "12". The high half is not padded, and zero comes out as nine zeros.
    std::snprintf(buffer.data(), buffer.size(), "%x%08x", static_cast<unsigned>(filetime >> 32),
                  static_cast<unsigned>(filetime & 0xFFFFFFFFu));
    return buffer.data();
}

} // namespace profile::wine
