#include "errors.h"
#include "str_to_int.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Accepted {
    const char *text;
    std::int32_t value;
};

class StrToIntAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(StrToIntAccepts, Converts)
{
    EXPECT_EQ(profile::StrToInt(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Spellings, StrToIntAccepts,
                         testing::Values(Accepted{"0", 0}, Accepted{"12", 12}, Accepted{"-1", -1},
                                         Accepted{"+7", 7}, Accepted{"  42 ", 42},
                                         Accepted{"\t5", 5}, Accepted{"007", 7},
                                         Accepted{"$1F", 31}, Accepted{"0x1f", 31},
                                         Accepted{"-0X10", -16}, Accepted{"2147483647", 2147483647},
                                         Accepted{"-2147483648", -2147483647 - 1}));

class StrToIntRejects : public testing::TestWithParam<const char *> {};

TEST_P(StrToIntRejects, WithTheTextInTheMessage)
{
    const std::string text = GetParam();
    try {
        profile::StrToInt(text);
        FAIL() << "accepted '" << text << "'";
    } catch (const profile::ConversionError &error) {
        EXPECT_EQ(error.what(), "'" + text + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(BadTexts, StrToIntRejects,
                         testing::Values("", " ", "abc", "12a", "1 2", "--1", "+-1", "-", "$", "0x",
                                         "1.5", "2147483648", "-2147483649", "99999999999999999999",
                                         "٣"));

} // namespace
