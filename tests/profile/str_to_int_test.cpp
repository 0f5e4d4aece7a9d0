/*
 * Checks the conversion of a box's text to a 32-bit integer from two tables, one of accepted
 * spellings with their values and one of texts that must throw. Each row runs as a test of its
 * own, so one failure does not hide the others.
 */
#include "errors.h"
#include "str_to_int.h"
#include "utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Accepted {
    const char16_t *text;
    std::int32_t value;
};

class StrToIntAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(StrToIntAccepts, Converts)
{
    EXPECT_EQ(profile::StrToInt(GetParam().text), GetParam().value);
}

// A sign goes before the hex mark, so -0X10 is -16, and leading zeros do not mean octal. The
// smallest value is written as a subtraction because 2147483648 does not fit in a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Spellings, StrToIntAccepts,
                         testing::Values(Accepted{u"0", 0}, Accepted{u"12", 12},
                                         Accepted{u"-1", -1}, Accepted{u"+7", 7},
                                         Accepted{u"  42 ", 42}, Accepted{u"\t5", 5},
                                         Accepted{u"007", 7}, Accepted{u"$1F", 31},
                                         Accepted{u"0x1f", 31}, Accepted{u"-0X10", -16},
                                         Accepted{u"2147483647", 2147483647},
                                         Accepted{u"-2147483648", -2147483647 - 1}));

class StrToIntRejects : public testing::TestWithParam<const char16_t *> {};

TEST_P(StrToIntRejects, WithTheTextInTheMessage)
{
    const std::string text = profile::Utf16ToUtf8(GetParam());
    try {
        profile::StrToInt(GetParam());
        FAIL() << "accepted '" << text << "'";
    } catch (const profile::ConversionError &error) {
        EXPECT_EQ(error.what(), "'" + text + "' is not a valid integer value");
    }
}

// The two ten-digit numbers lie one past either end of the range. The last text is a digit outside
// ASCII, which must not count as one.
INSTANTIATE_TEST_SUITE_P(BadTexts, StrToIntRejects,
                         testing::Values(u"", u" ", u"abc", u"12a", u"1 2", u"--1", u"+-1", u"-",
                                         u"$", u"0x", u"1.5", u"2147483648", u"-2147483649",
                                         u"99999999999999999999", u"٣"));

} // namespace
