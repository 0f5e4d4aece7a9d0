#include "str_to_int.h"

#include "errors.h"

#include <charconv>
#include <limits>
#include <string>

namespace profile {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

[[noreturn]] void Fail(std::string_view text)
{
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

} // namespace

std::int32_t StrToInt(std::string_view text)
{
    std::string_view rest = text;
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && IsBlank(rest.back()))
        rest.remove_suffix(1);

    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }

    int base = 10;
    if (rest.starts_with('$')) {
        base = 16;
        rest.remove_prefix(1);
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        rest.remove_prefix(2);
    }

    // from_chars would accept a second sign or stop early; insist on digits only, to the end.
    std::int64_t magnitude = 0;
    const char *end = rest.data() + rest.size();
    const auto [ptr, ec] = std::from_chars(rest.data(), end, magnitude, base);
    if (rest.empty() || rest.front() == '-' || rest.front() == '+' || ec != std::errc() ||
        ptr != end)
        Fail(text);

    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        Fail(text);
    return static_cast<std::int32_t>(value);
}

} // namespace profile
