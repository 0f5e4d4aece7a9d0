// The edit of user.reg as text: golden files for what it writes, a table for what it refuses, and
// binary data byte by byte.
#include "file_bytes.h"
#include "scratch_prefix.h"
#include "wine/user_reg_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using profile::wine::FormatError;
using profile::wine::ValueEdit;
using profile::wine::WithValueSet;

const std::filesystem::path kGolden = FURNELLE_GOLDEN_DIR;
const std::u16string kPlayer1 = u"Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special "
                                u"Edition\\1.24\\Player1";
const std::vector<std::uint8_t> kFur = {0x0c, 0x22, 0x38, 0x4e};
constexpr std::uint64_t kTime = 0x1dd91c920660c56; // 2026-12-22, 1797912090 s

// The name also becomes the end of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct Golden {
    const char *name; // NAME.in.reg is edited into NAME.out.reg
    ValueEdit edit;
};

class UserRegEditGolden : public testing::TestWithParam<Golden> {};

// Set FURNELLE_UPDATE_GOLDEN=1 to rewrite the expected files after a deliberate change, then
// read the diff.
TEST_P(UserRegEditGolden, ChangesOnlyTheValueAndItsKeyTimes)
{
    const Golden &golden = GetParam();
    ValueEdit edit = golden.edit;
    // The table leaves the time out. A fixed one keeps the output the same on every run, as a
    // comparison with a stored file needs.
    edit.filetime = kTime;
    const std::string input =
        furnelle::test::ReadFile(kGolden / (std::string(golden.name) + ".in.reg"));
    const std::string output = WithValueSet(input, edit, "");
    const auto expected = kGolden / (std::string(golden.name) + ".out.reg");
    // Any value turns this on, even an empty one or 0. The skip returns from the test, so a
    // rewriting run checks neither the file nor the second edit below.
    if (std::getenv("FURNELLE_UPDATE_GOLDEN")) {
        furnelle::test::WriteFile(expected, output);
        GTEST_SKIP() << "rewrote " << expected;
    }
    EXPECT_EQ(output, furnelle::test::ReadFile(expected));
    // Writing the same value again changes nothing more.
    EXPECT_EQ(WithValueSet(output, edit, ""), output);
}

// The third member of an edit is either bytes, for binary data, or a UTF-16 string. The last case
// writes an empty string into a key whose name itself needs escaping.
INSTANTIATE_TEST_SUITE_P(
    Files, UserRegEditGolden,
    testing::Values(Golden{"new_key", {kPlayer1, u"Color", kFur}},
                    Golden{"replace_value", {kPlayer1, u"Name", u"KEL||VOR ||ZU"}},
                    Golden{"crlf", {kPlayer1, u"Color", kFur}},
                    Golden{"other_case", {kPlayer1, u"Color", kFur}},
                    Golden{"repeated", {kPlayer1, u"Color", kFur}},
                    Golden{"no_final_newline", {kPlayer1, u"Name", u"Jazz"}},
                    Golden{"escapes",
                           {u"Software\\Odd [name] \\x41 /;", u"q\"uote\\D",
                            u"new \"one\" \\ \u00e9"
                            u"0 \x01\x07"
                            u"7 \x1b \U0001F407 [x] \\x41"}},
                    Golden{"escapes_new",
                           {u"Software\\New [x] \\x41 /;", u"Na\"me", std::u16string()}}),
    [](const testing::TestParamInfo<Golden> &param) { return std::string(param.param.name); });

// The line is the one the error must name, counted from 1; an empty file has no line to name and
// gives 0.
struct Refused {
    const char *why;
    std::string file;
    std::size_t line;
};

class UserRegEditRefuses : public testing::TestWithParam<Refused> {};

TEST_P(UserRegEditRefuses, AFileItDoesNotUnderstand)
{
    const Refused &refused = GetParam();
    try {
        // The last argument is the architecture expected of the file: with win64, a file marked
        // win32 is refused at its second line. A file with no such mark is accepted, as the hex
        // data test below shows.
        WithValueSet(refused.file, {kPlayer1, u"Name", u"Jazz", kTime}, "win64");
        FAIL() << "edited a file with " << refused.why;
    } catch (const FormatError &error) {
        // Only the line is compared here; the wording of the error is shown if that fails.
        EXPECT_EQ(error.Line(), refused.line) << error.what();
    }
}

const std::string kHead = "WINE REGISTRY Version 2\n#arch=win64\n\n[Software] 1\n";

INSTANTIATE_TEST_SUITE_P(
    Files, UserRegEditRefuses,
    testing::Values(Refused{"nothing in it", "", 0},
                    Refused{"a byte order mark", "\xEF\xBB\xBF" + kHead, 1},
                    Refused{"another version", "WINE REGISTRY Version 1\n", 1},
                    Refused{"a regedit file", "REGEDIT4\n", 1},
                    Refused{"another architecture", "WINE REGISTRY Version 2\n#arch=win32\n", 2},
                    Refused{"an unknown architecture", "WINE REGISTRY Version 2\n#arch=arm\n", 2},
                    Refused{"a value outside a key", "WINE REGISTRY Version 2\n\"A\"=\"b\"\n", 2},
                    Refused{"an unterminated key", kHead + "[Software\\\\X 1\n", 5},
                    Refused{"an unterminated string", kHead + "\"A\"=\"b\n", 5},
                    Refused{"a stray backslash at the end", kHead + "\"A\"=\"b\\\"\n", 5},
                    Refused{"text after a string", kHead + "\"A\"=\"b\" junk\n", 5},
                    Refused{"an unknown type", kHead + "\"A\"=qword:1\n", 5},
                    Refused{"bad hex", kHead + "\"A\"=hex:0g\n", 5},
                    Refused{"bad hex after whole groups",
                            kHead + "\"A\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0g,0d\n", 5},
                    Refused{"hex groups without a comma",
                            kHead + "\"A\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b0c,0d\n", 5},
                    Refused{"hex cut off", kHead + "\"A\"=hex:01,\\\n", 5},
                    Refused{"a long dword", kHead + "\"A\"=dword:123456789\n", 5},
                    Refused{"a key time that is not a number", kHead + "[B] soon\n", 5},
                    Refused{"an unknown option", kHead + "#colour=red\n", 5},
                    Refused{"a line Wine skips, in the edited key",
                            kHead + "[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                                    "Edition\\\\1.24\\\\Player1] 1\n  indented\n",
                            6},
                    Refused{"a key after white space", kHead + "  [B] 1\n", 5}),
    [](const testing::TestParamInfo<Refused> &param) {
        // GoogleTest takes only letters, digits and underscores in a test name: "a long dword"
        // becomes a_long_dword. Two reasons that differ only in punctuation would clash. The cast
        // is needed because isalnum is undefined for a negative char.
        std::string name;
        for (const char c : std::string(param.param.why))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Binary data is checked a whole "xx," group at a time where it is long, one digit at a time at the
// end of each line: every length from none to two lines of wrapped data is read, and each byte of
// a long value made wrong in each way a check of it could miss is refused, naming its line, where
// the byte it replaces is not one of the same kind.
TEST(UserRegEditHexData, EveryLengthReadAndEveryWrongByteRefused)
{
    // The data sits on the fifth line, which kDataLine must match. The value after it makes the
    // reader find the right end of the data and go on from there.
    const auto file = [](const std::string &data) {
        return "WINE REGISTRY Version 2\n\n[Software\\Binary] 1700000000\n"
               "#time=1da0b0c0d0e0f00\n\"Data\"=hex:" +
               data + "\n\"After\"=dword:00000001\n";
    };
    constexpr std::size_t kDataLine = 5;
    // Wraps after every 25 groups, with a comma and backslash at the line's end and two spaces of
    // indent on the next. Both strings hold the 22 hex digits, upper and lower case, so 22 groups
    // put each digit in both places of a group; the first groups are 0f, 1e and 2d.
    const auto groups = [](int count) {
        std::string data;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                data += i % 25 == 0 ? ",\\\n  " : ",";
            data += "0123456789abcdefABCDEF"[i % 22];
            data += "fedcbaFEDCBA9876543210"[i % 22];
        }
        return data;
    };
    // Edits a key other than the one with the data, so the binary value is only read on the way
    // and never replaced.
    const ValueEdit edit = {kPlayer1, u"Name", u"Jazz", kTime};
    // Zero groups gives hex: with nothing after it, which must be accepted. 52 groups fill two
    // lines of 25 and put two on a third.
    for (int count = 0; count <= 52; ++count)
        EXPECT_NO_THROW(WithValueSet(file(groups(count)), edit, "win64")) << count << " groups";

    const auto is_hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    const std::string data = groups(60);
    // Goes over the commas, backslashes, newlines and indents as well as the digits.
    for (std::size_t at = 0; at < data.size(); ++at) {
        // What may stand in this byte's place: a digit for a digit, a space or tab in the indent.
        const char was = data[at];
        // A byte replaced by itself leaves the data as it was, so it has to be accepted as well.
        const auto fits = [&](char c) {
            return c == was || (is_hex(was) && is_hex(c)) ||
                   ((was == ' ' || was == '\t') && (c == ' ' || c == '\t'));
        };
        const std::size_t line =
            kDataLine + static_cast<std::size_t>(std::ranges::count(data.substr(0, at), '\n'));
        // The characters /, :, `, g and G stand right beside the ranges of hex digits in ASCII,
        // where a bound off by one would let them in. \xc6 is F with the top bit set, which a
        // check that drops that bit would read as a digit.
        for (const char wrong :
             {'0', 'f', 'F', 'g', 'G', '/', ':', '`', ',', ' ', '\\', '\x80', '\xc6', '\0'}) {
            std::string changed = data;
            changed[at] = wrong;
            // The mask gives \x80 as 128 where char is signed, not as -128.
            const std::string what =
                "byte " + std::to_string(at) + " as " + std::to_string(wrong & 0xff);
            if (fits(wrong)) {
                EXPECT_NO_THROW(WithValueSet(file(changed), edit, "win64")) << what;
                continue;
            }
            try {
                WithValueSet(file(changed), edit, "win64");
                ADD_FAILURE() << "read " << what;
            } catch (const FormatError &error) {
                // The whole message is compared, line number included. A NUL has wording of its
                // own wherever in the data it stands.
                EXPECT_EQ(error.what(),
                          "line " + std::to_string(line) + ": " +
                              (wrong == '\0' ? "a NUL byte, which Wine does not read past"
                                             : "malformed binary data"))
                    << what;
            }
        }
    }
}

} // namespace
