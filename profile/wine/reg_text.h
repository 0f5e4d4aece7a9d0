#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The text forms of Wine's registry files: how names and strings are escaped, how binary data
// is wrapped, how key names compare. They follow what wineserver itself writes and reads, so a
// value written here loads exactly as if Wine had saved it.
namespace profile::wine {

// A FILETIME counts 100 ns ticks from 1601, Unix time seconds from 1970.
inline constexpr std::uint64_t kTicksPerSecond = 10'000'000;
inline constexpr std::uint64_t kTicks1601To1970 = 11'644'473'600 * kTicksPerSecond;

// An ASCII hex digit, as wineserver reads them in escapes and binary data.
constexpr bool IsHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool IsHexDigit(char c)
{
    return IsHexDigit(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// The white space wineserver's loader skips before a line's first character and before a key's
// seconds: C's isspace() in the "C" locale, but for the newline that ends every line.
constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Whether a line holds nothing but such white space, which the loader skips as an empty line.
constexpr bool IsBlankLine(std::string_view line)
{
    for (const char c : line) {
        if (!IsBlank(c))
            return false;
    }
    return true;
}

// How much of `rest`, the text after a section header's closing ']', the key's seconds take:
// white space and the decimal number after it, as the loader reads them (sscanf " %u"). The
// loader then ignores the rest of the line, which some files fill with a second number
// ("] 1552219393 4654830"); a rest that goes on after white space is taken, and left as it is.
// npos for one that goes on otherwise ("] soon", "] 12b"), which no Wine writes.
constexpr std::size_t KeyTimeLength(std::string_view rest)
{
    std::size_t i = 0;
    while (i < rest.size() && IsBlank(rest[i]))
        ++i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
        ++i;
    return i == rest.size() || IsBlank(rest[i]) ? i : std::string_view::npos;
}

// Reads escaped text starting at line[pos] up to the first unescaped `close`, decoding it into
// `out` when given, exactly as wineserver decodes it. Returns the position just past `close`, or
// npos when the text is unterminated. `strict`, when given, tells whether every byte above 127
// was UTF-8 as a strict decoder reads it; where not, Wine's reading (which `out` holds) is not
// one other readers share.
std::size_t ParseEscaped(std::string_view line, std::size_t pos, char close, std::u16string *out,
                         bool *strict = nullptr);

// How many UTF-16 characters escaped text decodes to, when that shows without decoding it: ASCII
// text in which every escape is two bytes, a backslash and an ASCII character other than 'x' or
// an octal digit (the only ones that may take more). npos for any other text.
std::size_t DecodedLength(std::string_view text);

// Whether escaped text `name` surely names another key or value than `written`, a name as
// AppendEscaped writes it, as NamesEqual and PlaceOfKey compare them once decoded, told without
// decoding: both read alike up to some byte, character for character (ASCII ones equal but for
// case, or a doubled backslash in each), and there hold two ASCII characters, neither a
// backslash, that differ in more than case. False wherever that does not show, which says nothing.
bool SurelyDifferent(std::string_view name, std::string_view written);

// Where escaped text that is only being checked ends, as ParseEscaped finds it, found without
// decoding: at the first `close` after an even run of backslashes. A backslash escapes the one
// character after it, and the characters that some escapes take on (hex and octal digits) are
// never `close` nor a backslash, so pairing the backslashes just before a `close` is enough to
// tell whether it is escaped; nor is any byte of a multi-byte UTF-8 sequence ASCII.
inline std::size_t EndOfEscaped(std::string_view line, std::size_t pos, char close)
{
    while (pos < line.size()) {
        const std::size_t found = line.find(close, pos);
        if (found == std::string_view::npos)
            break;
        std::size_t backslashes = 0;
        while (found - backslashes > pos && line[found - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return found + 1;
        pos = found + 1;
    }
    return std::string_view::npos;
}

// Appends text escaped the way wineserver saves it; `specials` are the delimiters of the
// context ("\"" in value names and strings, "[]" in key paths) and also get a backslash.
void AppendEscaped(std::string &out, std::u16string_view text, std::string_view specials);

// Whether two key or value names are the same to wineserver: unit by unit, after Wine's own
// case table, which folds É to é but neither ı to I nor ſ to S.
bool NamesEqual(std::u16string_view a, std::u16string_view b);
// One unit as NamesEqual compares it.
char16_t FoldCase(char16_t c);

// Where the key a section names lies against `key`. wineserver's loader splits a section's
// decoded path at each backslash, a run of them being one separator and one at either end none,
// and compares the parts as NamesEqual does; `key` is split alike.
enum class KeyPlace {
    Elsewhere,
    Above, // a key on the path to `key`, HKEY_CURRENT_USER itself included
    Same,
};
KeyPlace PlaceOfKey(std::u16string_view path, std::u16string_view key);

// Appends "hex:0c,22,..." (or another `type`, "hex(7)") wrapped as wineserver wraps it; `column`
// is the length of the line so far ("\"Color\"=").
void AppendHexData(std::string &out, std::span<const std::uint8_t> data, std::size_t column,
                   std::string_view eol, std::string_view type = "hex");

// The "#time=" form of a FILETIME: high and low halves in hex, the low one zero-padded.
std::string FileTimeHex(std::uint64_t filetime);

} // namespace profile::wine
