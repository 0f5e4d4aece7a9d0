// UTF-8 read strictly, as the store takes a name and py_yaml a launcher's record: a sequence that
// is not the one shortest form of a character is refused, never changed into another text.
#include "utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

struct Case {
    const char *name;
    std::string utf8;
    std::optional<std::u16string> utf16; // none: refused
};

[[maybe_unused]] void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

const Case kCases[] = {
    {"ascii", "Jazz", u"Jazz"},
    {"two bytes", "Caf\xc3\xa9", u"Caf\u00e9"},
    {"three bytes", "\xe2\x82\xac", u"\u20ac"},
    {"four bytes, a surrogate pair", "\xf0\x9f\x90\xb0", u"\U0001F430"},
    {"the last character", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
    {"a continuation byte alone", "a\x80", std::nullopt},
    {"an overlong slash", "\xc0\xaf", std::nullopt},
    {"an overlong three-byte form", "\xe0\x80\xaf", std::nullopt},
    {"an overlong four-byte form", "\xf0\x82\x82\xac", std::nullopt},
    {"a UTF-16 surrogate", "\xed\xa0\x80", std::nullopt},
    {"past U+10FFFF", "\xf4\x90\x80\x80", std::nullopt},
    {"a sequence cut short at the end", "a\xe2\x82", std::nullopt},
    {"a sequence cut short by another character",
     "\xe2\x82"
     "a",
     std::nullopt},
};

class Utf8Test : public testing::TestWithParam<Case> {};

TEST_P(Utf8Test, IsReadStrictly)
{
    const Case &c = GetParam();
    if (c.utf16)
        EXPECT_EQ(profile::Utf8ToUtf16(c.utf8), *c.utf16);
    else
        EXPECT_THROW(profile::Utf8ToUtf16(c.utf8), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Test, testing::ValuesIn(kCases));

} // namespace
