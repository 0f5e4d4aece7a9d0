/*
 * Peels the text from the outside in: blanks, one sign, the base prefix, then digits that are
 * converted in 64 bits and checked against the 32-bit range. Every refusal goes through Fail,
 * which does not return.
 */
#include "str_to_int.h"

#include "errors.h"
#include "utf16.h"

#include <charconv>
#include <limits>
#include <string>

namespace profile {

namespace {

bool IsBlank(char16_t c)
{
    return c == ' ' || c == '\t';
}

[[noreturn]] void Fail(std::u16string_view text)
{
    throw ConversionError("'" + Utf16ToUtf8(text) + "' is not a valid integer value");
}

} // namespace

std::int32_t StrToInt(std::u16string_view text)
{
    // Only rest shrinks; text stays whole so that the error quotes what was typed, blanks
    // included.
    std::u16string_view rest = text;
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && IsBlank(rest.back()))
        rest.remove_suffix(1);

    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }

    // The sign comes before the prefix: "-$10" gives -16, while "$-10" is refused.
    int base = 10;
    if (rest.starts_with(u'$')) {
        base = 16;
        rest.remove_prefix(1);
    } else if (rest.starts_with(u"0x") || rest.starts_with(u"0X")) {
        base = 16;
        rest.remove_prefix(2);
    }

    // Digits are ASCII, so a text with any other unit is no number; from_chars would accept a
    // second sign or stop early, so insist on digits only, to the end.
    std::string digits;
    for (const char16_t c : rest) {
        if (c >= 0x80)
            Fail(text);
        digits.push_back(static_cast<char>(c));
    }
    // Wide enough to hold 2147483648 before the sign is applied, so -2147483648 is accepted.
    // "$FFFFFFFF" is 4294967295 and fails the range check; it does not wrap to -1.
    std::int64_t magnitude = 0;
    const char *end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, magnitude, base);
    if (digits.empty() || digits.front() == '-' || digits.front() == '+' || ec != std::errc() ||
        ptr != end)
        Fail(text);

    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        Fail(text);
    return static_cast<std::int32_t>(value);
}

} // namespace profile
