// The store's scan of user.reg against the plain one, on every file of the corpus, the golden
// inputs and a large generated file: the same refusals, line and reason, and the same changes;
// and its search for a byte against string_view's.
#include "fault_support.h"
#include "file_bytes.h"
#include "plain_user_reg_edit.h"
#include "wine/find_byte.h"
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

// A large file is scanned in pieces cut before headers: in halves, in thirds, and at every
// header (64 pieces of a file of a few dozen lines), each must come out as the whole file does.
void ExpectSameScan(const std::string &name, const std::string &file)
{
    for (const std::string_view arch : {"win64", ""}) {
        for (const ValueEdit &edit : kEdits) {
            const std::string plain = Run([&] { return oracle::PlainPlanValue(file, edit, arch); });
            EXPECT_EQ(Run([&] { return profile::wine::PlanValue(file, edit, arch); }), plain)
                << name << ", arch \"" << arch << "\"";
            for (const unsigned pieces : {2u, 3u, 64u}) {
                EXPECT_EQ(
                    Run([&] { return profile::wine::PlanValueInPieces(file, edit, arch, pieces); }),
                    plain)
                    << name << ", arch \"" << arch << "\", in " << pieces << " pieces";
            }
        }
    }
}

TEST(CorpusScan, SameAsThePlainScanOnEveryFile)
{
    for (const fs::path &dir : {kCorpus, kGolden}) {
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".reg")
                ExpectSameScan(entry.path().filename().string(), test::ReadFile(entry.path()));
        }
    }
}

TEST(CorpusScan, SameAsThePlainScanOnALargeFile)
{
    ExpectSameScan("large", LargeUserReg(test::ReadFile(kCorpus / "wine_fresh.reg"), 8 << 20));
}

// What a scan in pieces could get wrong where a piece ends: binary data that goes on into a line
// that opens like a header, the edited key's sections and its value in different pieces, a fault
// or a NUL byte only a later piece holds.
TEST(CorpusScan, SameAsThePlainScanWhereverTheFileIsCut)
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
        {"a bad line in the last piece", head + player + "\n" + other + "\n" + other + "bad\n"},
        {"a NUL byte in the last piece",
         head + player + "\n" + other + "\n" + other + std::string("\"A\"=\"\0\"\n", 8)},
        {"a link above the key in a later piece",
         head + player + "\n" + other + "\n[Software] 1700000000\n#link\n"},
    };
    for (const auto &[name, file] : files)
        ExpectSameScan(name, file);
}

// Binary data is checked many bytes at a time where it is long, one group at a time at its ends:
// every length from none to two lines of wrapped data, then each byte of a long value made wrong
// in each way a check of it could miss, must be told apart as the plain scan tells it.
TEST(CorpusScan, SameAsThePlainScanOnBinaryDataOfEveryLengthAndFault)
{
    const auto file = [](const std::string &data) {
        return "WINE REGISTRY Version 2\n\n[Software\\Binary] 1700000000\n"
               "#time=1da0b0c0d0e0f00\n\"Data\"=hex:" +
               data + "\n\"After\"=dword:00000001\n";
    };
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
    for (int count = 0; count <= 52; ++count)
        ExpectSameScan(std::to_string(count) + " groups", file(groups(count)));

    const std::string data = groups(60);
    for (std::size_t at = 0; at < data.size(); ++at) {
        for (const char wrong :
             {'0', 'f', 'F', 'g', 'G', '/', ':', '`', ',', ' ', '\\', '\x80', '\xc6', '\0'}) {
            std::string changed = data;
            changed[at] = wrong;
            ExpectSameScan("byte " + std::to_string(at) + " as " + std::to_string(wrong & 0xff),
                           file(changed));
        }
    }
}

// What wineserver's loader skips: lines of white space alone, and whatever follows a key's seconds
// after white space; and what it would read otherwise, which both scans refuse alike. Each is
// placed in the edited key, beside it and as the file's last line.
TEST(CorpusScan, SameAsThePlainScanOnBlankLinesAndKeyTimes)
{
    const std::string head = "WINE REGISTRY Version 2\n#arch=win64\n\n";
    const std::string player =
        "[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special Edition\\\\1.24\\\\Player0]";
    const std::string other = "[Software\\\\Other]";
    for (const std::string &tail : std::vector<std::string>{
             "", " ", "\t", "1700000000", " 1700000000", "\t1700000000", " 1700000000 ",
             " 1552219393 4654830", "\v1552219393\f4654830\r", "  1 2 3", " 12 b", " soon", " 12b",
             " +5", " -5", "]", " 1\xa0", std::string(" 1\0 2", 5)}) {
        ExpectSameScan("seconds \"" + tail + "\"",
                       head + player + tail + "\n#time=1da1b2c3d4e5f60\n\"Name\"=\"a\"\n\n" +
                           other + tail + "\n\"v\"=\"1\"\n");
        ExpectSameScan("seconds \"" + tail + "\" without #time",
                       head + other + tail + "\n\n" + player + tail + "\n\"Color\"=hex:01\n");
    }
    for (const std::string &line : std::vector<std::string>{
             " ", "\t", "\r", " \t\v\f\r", "\r\r", " x", " ;", " [A]", "\x01", "\xa0", "\x85"}) {
        ExpectSameScan("line \"" + line + "\"", head + line + "\n" + player + " 1\n" + line +
                                                    "\n\"Name\"=\"a\"\n" + line + "\n" + other +
                                                    "\n" + line);
    }
}

// Texts shorter and longer than the 16 bytes looked at together and the 64 looked at inline, the
// byte sought at every place and nowhere, searched from every place.
TEST(CorpusScan, FindByteFindsWhatFindFinds)
{
    for (std::size_t size = 0; size <= 80; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            std::string text(size, 'a');
            if (at < size)
                text[at] = '"';
            for (std::size_t pos = 0; pos <= size + 1; ++pos)
                EXPECT_EQ(profile::wine::FindByte(text, '"', pos),
                          std::string_view(text).find('"', pos))
                    << "size " << size << ", '\"' at " << at << ", from " << pos;
        }
    }
}

} // namespace
} // namespace furnelle::faults
