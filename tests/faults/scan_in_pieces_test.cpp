// The store's check of user.reg cut into pieces, as a large file is checked, against the check
// of the whole file in one, on every file of the corpus, the golden inputs, a large generated file
// and files cut where a piece could go wrong: the same refusals, line and reason, and the same
// changes.
#include "fault_support.h"
#include "file_bytes.h"
#include "wine/user_reg_edit.h"

#include <gtest/gtest.h>

namespace furnelle::faults {
namespace {

using profile::wine::FormatError;
using profile::wine::TextEdit;
using profile::wine::ValueEdit;

const fs::path kCorpus = FURNELLE_CORPUS_DIR;
const fs::path kGolden = FURNELLE_GOLDEN_DIR;

// Edits that land in each place a scan tells apart: a value that exists, a new value in a key
// that exists (in another case), a new key, and keys of names decoded from escapes.
const std::vector<ValueEdit> kEdits = {
    {u"Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player0", u"Name",
     u"Spaz", 0x1dd91c920660c56},
    {u"software\\epic megagames\\jazz jackrabbit 2 special edition\\1.24\\player0", u"COLOR",
     std::vector<std::uint8_t>{0x20, 0x28, 0x30, 0x38}, 0x1dd91c920660c56},
    {u"Software\\Epic MegaGames\\Game", u"", u"server", 0x1dd91c920660c56},
    {u"Software\\New [x] \\x41 /;", u"Na\"me", u"x", 0x1dd91c920660c56},
    {u"Software\\Caf\u00e9 \U0001F407", u"\u00e9", u"x", 0x1dd91c920660c56},
};

std::string Outcome(const std::vector<TextEdit> &edits)
{
    std::string text;
    for (const TextEdit &edit : edits)
        text += "[" + std::to_string(edit.begin) + ", " + std::to_string(edit.end) + ") <- " +
                edit.text + "\n";
    return text;
}

template <typename Plan> std::string Run(Plan plan)
{
    try {
        return Outcome(plan());
    } catch (const FormatError &error) {
        return std::string("refused: ") + error.what();
    }
}

// A large file is scanned in pieces cut before headers: as PlanValue cuts it, in halves, in
// thirds, and at every header (64 pieces of a file of a few dozen lines), each must come out as
// the whole file scanned in one does. Returns that outcome, for edit 0 and the prefix's arch.
std::string ExpectSameInPieces(const std::string &name, const std::string &file)
{
    for (const std::string_view arch : {"win64", ""}) {
        for (const ValueEdit &edit : kEdits) {
            const std::string whole =
                Run([&] { return profile::wine::PlanValueInPieces(file, edit, arch, 1); });
            EXPECT_EQ(Run([&] { return profile::wine::PlanValue(file, edit, arch); }), whole)
                << name << ", arch \"" << arch << "\"";
            for (const unsigned pieces : {2u, 3u, 64u}) {
                EXPECT_EQ(
                    Run([&] { return profile::wine::PlanValueInPieces(file, edit, arch, pieces); }),
                    whole)
                    << name << ", arch \"" << arch << "\", in " << pieces << " pieces";
            }
        }
    }
    return Run([&] { return profile::wine::PlanValue(file, kEdits[0], "win64"); });
}

TEST(ScanInPieces, SameAsWholeOnEveryFile)
{
    for (const fs::path &dir : {kCorpus, kGolden}) {
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".reg")
                ExpectSameInPieces(entry.path().filename().string(), test::ReadFile(entry.path()));
        }
    }
}

TEST(ScanInPieces, SameAsWholeOnALargeFile)
{
    ExpectSameInPieces("large", LargeUserReg(test::ReadFile(kCorpus / "wine_fresh.reg"), 8 << 20));
}

// What a scan in pieces could get wrong where a piece ends: binary data that goes on into a line
// that opens like a header, the edited key's sections and its value in different pieces, a fault
// or a NUL byte only a later piece holds.
TEST(ScanInPieces, SameAsWholeWhereverTheFileIsCut)
{
    const std::string head = "WINE REGISTRY Version 2\n#arch=win64\n\n";
    const std::string player =
        "[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special Edition\\\\1.24\\\\Player0] "
        "1700000000\n"
        "#time=1da1b2c3d4e5f60\n";
    const std::string other = "[Software\\\\Other] 1700000000\n#time=1da1b2c3d4e5f60\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"binary data going on into a header",
         head + other + "\"Blob\"=hex:01,02,\\\n" + player + "\"Name\"=\"x\"\n"},
        {"binary data cut off before a header",
         head + other + "\"Blob\"=hex:01,02,\\\n  03,\\\n\n" + player},
        {"the value in the first of three sections", head + player + "\"Name\"=\"a\"\n\n" + other +
                                                         "\n" + player + "\"X\"=\"b\"\n\n" + other +
                                                         "\n" + player},
        {"the value in the last section, set twice",
         head + player + "\n" + other + "\n" + player + "\"Name\"=\"a\"\n\"name\"=\"b\"\n"},
        {"the value in a middle section",
         head + other + "\n" + player + "\"Name\"=\"a\"\n\n" + player + "\n" + other},
        {"a bad line in the last piece", head + player + "\n" + other + "\n" + player + "bad\n"},
        {"a NUL byte in the last piece",
         head + player + "\n" + other + "\n" + other + std::string("\"A\"=\"\0\"\n", 8)},
        {"a link above the key in a later piece",
         head + player + "\n" + other + "\n[Software] 1700000000\n#link\n"},
    };
    for (const auto &[name, file] : files)
        ExpectSameInPieces(name, file);
}

// What wineserver's loader skips: lines of white space alone, and whatever follows a key's seconds
// after white space; and what it would read otherwise, refused. Each is placed in the edited key,
// beside it and as the file's last line.
TEST(ScanInPieces, BlankLinesAndKeyTimesAsWineReadsThem)
{
    const std::string head = "WINE REGISTRY Version 2\n#arch=win64\n\n";
    const std::string player =
        "[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special Edition\\\\1.24\\\\Player0]";
    const std::string other = "[Software\\\\Other]";
    // Each text, and what it is refused for; read when that is empty.
    struct Case {
        std::string text;
        std::string refusal;
    };
    const std::string bad_time = "refused: line 4: a malformed key time";
    const std::vector<Case> tails = {
        {"", ""},
        {" ", ""},
        {"\t", ""},
        {"1700000000", ""},
        {" 1700000000", ""},
        {"\t1700000000", ""},
        {" 1700000000 ", ""},
        {" 1552219393 4654830", ""},
        {"\v1552219393\f4654830\r", ""},
        {"  1 2 3", ""},
        {" 12 b", ""},
        {" soon", bad_time},
        {" 12b", bad_time},
        {" +5", bad_time},
        {" -5", bad_time},
        {"]", bad_time},
        {" 1\xa0", bad_time},
        {std::string(" 1\0 2", 5), "refused: line 4: a NUL byte, which Wine does not read past"},
    };
    const auto expect = [](const std::string &outcome, const Case &c) {
        if (c.refusal.empty())
            EXPECT_FALSE(outcome.starts_with("refused")) << "\"" << c.text << "\": " << outcome;
        else
            EXPECT_EQ(outcome, c.refusal) << "\"" << c.text << "\"";
    };
    for (const Case &tail : tails) {
        expect(ExpectSameInPieces("seconds \"" + tail.text + "\"",
                                  head + player + tail.text +
                                      "\n#time=1da1b2c3d4e5f60\n\"Name\"=\"a\"\n\n" + other +
                                      tail.text + "\n\"v\"=\"1\"\n"),
               tail);
        expect(ExpectSameInPieces("seconds \"" + tail.text + "\" without #time",
                                  head + other + tail.text + "\n\n" + player + tail.text +
                                      "\n\"Color\"=hex:01\n"),
               tail);
    }
    // Lines the loader skips as unrecognised, kept outside the edited key and refused in it; a
    // comment after white space, skipped as one; a key after white space, which Wine reads.
    const std::string skipped =
        "refused: line 6: a line that Wine skips as unrecognised, in the key "
        "edited";
    const std::string indented = "refused: line 4: a key, value or option after white space, "
                                 "which Wine reads and this program does not";
    struct Line {
        std::string text;
        std::string in_key;  // placed in the edited key too
        std::string outside; // placed only outside it
    };
    const std::vector<Line> lines = {
        {" ", "", ""},
        {"\t", "", ""},
        {"\r", "", ""},
        {" \t\v\f\r", "", ""},
        {"\r\r", "", ""},
        {" ;", "", ""},
        {" x", skipped, ""},
        {"//455476876545", skipped, ""},
        {"\x01", skipped, ""},
        {"\xa0", skipped, ""},
        {"\x85", skipped, ""},
        {" [A]", indented, indented},
        {"\t\"v\"=\"1\"", indented, indented},
    };
    for (const Line &line : lines) {
        const std::string &l = line.text;
        expect(ExpectSameInPieces("line \"" + l + "\"", head + l + "\n" + player + " 1\n" + l +
                                                            "\n\"Name\"=\"a\"\n" + l + "\n" +
                                                            other + "\n" + l),
               {l, line.in_key});
        expect(ExpectSameInPieces("line \"" + l + "\" outside the key",
                                  head + l + "\n" + player + " 1\n\"Name\"=\"a\"\n\n" + other +
                                      "\n" + l + "\n\"v\"=\"2\"\n" + l),
               {l, line.outside});
    }
}

} // namespace
} // namespace furnelle::faults
