// Unusual, malformed and Wine-written user.reg files: the edit either changes the one value and
// nothing else that Wine can see, or refuses with a clear message and leaves every byte.
#include "fault_support.h"
#include "scratch_prefix.h"
#include "wine/reg_text.h"
#include "wine/user_reg_edit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <tuple>

namespace furnelle::faults {
namespace {

const fs::path kCorpus = FURNELLE_CORPUS_DIR;
const std::string kName = "Corpus \"|\\x41\" \\\\x00e9\xC3\xA9"
                          "0 \xF0\x9F\x90\x87 [Software\\Evil]";

struct Expectation {
    std::string file;
    // Empty when the edit must succeed; else what the refusal says after the file's name.
    std::string refusal;
};

const std::string kCannotEdit = " is not a registry file this program can edit safely (";

std::vector<Expectation> Expectations()
{
    return {
        {"bare_sections.reg", ""},
        {"blank_lines.reg", ""},
        {"comments.reg", ""},
        {"crlf.reg", ""},
        {"empty_key.reg", ""},
        {"empty_key_crlf.reg", ""},
        {"escaped_name.reg", ""},
        {"escapes.reg", ""},
        {"final_cr.reg", ""},
        {"final_cr_other_key.reg", ""},
        {"long_hex.reg", ""},
        {"no_arch.reg", ""},
        {"no_final_newline.reg", ""},
        {"odd_key_names.reg", ""},
        {"other_case.reg", ""},
        {"raw_bytes.reg", ""},
        {"repeated.reg", ""},
        {"value_types.reg", ""},
        {"wine_fresh.reg", ""},
        {"wine_large.reg", ""},
        {"wine_many_types.reg", ""},
        {"key_separators.reg", ""},
        {"key_second_number.reg", ""},
        {"bom.reg", "line 1: not a Wine registry file"},
        {"version_1.reg", "line 1: not a Wine registry file"},
        {"regedit_file.reg", "line 1: not a Wine registry file"},
        {"win32_arch.reg", "line 4: the file is for win32 but the prefix is win64"},
        {"cut_in_hex.reg", "binary data cut off at the end of the file"},
        {"unterminated_string.reg", "a malformed string"},
        {"single_backslash_end.reg", "a malformed string"},
        {"garbage_line.reg", "line 17: a line that Wine skips as unrecognised, in the key edited"},
        {"stray_line.reg", ""},
        {"stray_line_in_key.reg",
         "line 18: a line that Wine skips as unrecognised, in the key edited"},
        {"value_before_key.reg", "line 5: a value outside any key"},
        {"nul_byte.reg", "line 17: a NUL byte, which Wine does not read past"},
        {"key_leading_backslash.reg", "line 19: the key's name starts with a backslash"},
        {"key_link.reg", "line 21: the key or one above it is a registry link"},
    };
}

// The big files are made here rather than committed: tens of MB, with the edited key at the
// start and again in the middle, and every generated key repeated.
std::string LargeFile(const std::string &base)
{
    const std::string player0 = "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                                "Edition\\\\1.24\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n";
    const std::string half = LargeUserReg(base + player0 + "\"Name\"=\"first\"\n", 15 << 20);
    return LargeUserReg(half + player0 + "\"Name\"=\"middle\"\n\"Color\"=hex:01,02,03,04\n",
                        30 << 20);
}

// While it lives, the saves started get glibc's allocator filling every block it hands out and
// every block it takes back (MALLOC_PERTURB_): a save that reads freed memory then reads filler
// and goes wrong here, where it would otherwise find the old bytes still there and pass. Only the
// save gets it, not the Wine that looks at the file.
class FreedMemoryFilled {
public:
    FreedMemoryFilled() { setenv("MALLOC_PERTURB_", "165", 1); }
    ~FreedMemoryFilled() { unsetenv("MALLOC_PERTURB_"); }
    FreedMemoryFilled(const FreedMemoryFilled &) = delete;
    FreedMemoryFilled &operator=(const FreedMemoryFilled &) = delete;
};

struct Case {
    std::string name;
    std::string text;
    std::string refusal;
};

void CheckOne(const Case &c)
{
    test::ScratchPrefix prefix;
    // Wine rewrites the file it loaded as it stops, so the file goes in again after the look.
    std::optional<RegKeys> before;
    if (c.refusal.empty()) {
        WriteFile(prefix.userReg(), c.text);
        before = prefix.exportKey("HKCU");
        ASSERT_FALSE(before->empty()) << "Wine did not load " << c.name;
    }
    WriteFile(prefix.userReg(), c.text);

    std::string message;
    int status = 0;
    {
        const FreedMemoryFilled filled;
        status = RunSaveOnce({"name", "0", kName}, &message);
    }
    if (!c.refusal.empty()) {
        EXPECT_EQ(status, 1) << c.name << " was edited";
        const std::string start =
            "Failed to set data for 'Name': " + prefix.userReg().string() + kCannotEdit;
        EXPECT_TRUE(message.starts_with(start)) << message;
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with("); nothing was changed")) << message;
        EXPECT_TRUE(prefix.readUserReg() == c.text) << c.name << " changed";
        // Nor is the new file left, which may have been written while the check ran.
        EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{}) << c.name;
        return;
    }
    ASSERT_EQ(status, 0) << message;
    const std::string saved = prefix.readUserReg();
    const RegKeys after = prefix.exportKey("HKCU");
    EXPECT_EQ(OtherChanges(KeysTheSaveWrote(*before, c.text, saved),
                           KeysTheSaveWrote(after, c.text, saved),
                           {{PlayerKey(0), "Name", ExportedString(kName)}}),
              "");
}

class Corpus : public testing::TestWithParam<Expectation> {};

TEST_P(Corpus, EditsOnlyTheValueOrRefuses)
{
    const Expectation &e = GetParam();
    CheckOne({e.file, test::ReadFile(kCorpus / e.file), e.refusal});
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(Expectations()),
                         [](const testing::TestParamInfo<Expectation> &param) {
                             return param.param.file.substr(0, param.param.file.find('.'));
                         });

TEST(CorpusFiles, EveryFileHasAnExpectation)
{
    std::vector<std::string> files, expected;
    for (const auto &entry : fs::directory_iterator(kCorpus)) {
        if (entry.path().extension() == ".reg")
            files.push_back(entry.path().filename().string());
    }
    for (const Expectation &e : Expectations())
        expected.push_back(e.file);
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    std::cout << "[ figures  ] " << files.size() << " files in the corpus, and 1 of " << (30 << 20)
              << " bytes made by the test\n";
}

// What Wine's loader skips is kept byte for byte: what follows a key's seconds, the edited key's
// too, where only the seconds change, lines of white space alone, and a line it does not
// recognise between two keys.
TEST(CorpusBytes, WhatWineSkipsIsKept)
{
    const std::uint64_t filetime = 0x1dd91c920660c56;
    const std::string seconds = std::to_string((filetime - profile::wine::kTicks1601To1970) /
                                               profile::wine::kTicksPerSecond);
    const std::string time = "#time=" + profile::wine::FileTimeHex(filetime);
    const std::string player = "Player0] ";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"key_second_number.reg", player + "1552219393 4654830\n\"Color\"=hex:01,02,03,04\n",
         player + seconds + " 4654830\n" + time +
             "\n\"Color\"=hex:01,02,03,04\n\"Name\"=\"Jazz\"\n"},
        {"blank_lines.reg", player + "1700000000\n#time=1da1b2c3d4e5f60\n\"Name\"=\"old\"\n",
         player + seconds + "\n" + time + "\n\"Name\"=\"Jazz\"\n"},
        {"stray_line.reg", player + "1700000000\n#time=1da1b2c3d4e5f60\n\"Name\"=\"old\"\n",
         player + seconds + "\n" + time + "\n\"Name\"=\"Jazz\"\n"},
    };
    for (const auto &[file, before, after] : cases) {
        std::string expected = test::ReadFile(kCorpus / file);
        const std::size_t at = expected.find(before);
        ASSERT_NE(at, std::string::npos) << file;
        const std::string text = expected;
        expected.replace(at, before.size(), after);
        EXPECT_EQ(
            profile::wine::WithValueSet(text, {kPlayer0, u"Name", u"Jazz", filetime}, "win64"),
            expected)
            << file;
    }
}

TEST(CorpusLarge, ThirtyMegabytesWithTheKeyRepeated)
{
    test::ScratchPrefix prefix;
    CheckOne({"30 MB", LargeFile(prefix.readUserReg()), ""});
}

} // namespace
} // namespace furnelle::faults
