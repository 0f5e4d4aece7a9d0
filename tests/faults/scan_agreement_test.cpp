// The store's scan of user.reg against the plain one, on every file of the corpus, the golden
// inputs and a large generated file: the same refusals, line and reason, and the same changes.
#include "fault_support.h"
#include "file_bytes.h"
#include "plain_user_reg_edit.h"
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

void ExpectSameScan(const std::string &name, const std::string &file)
{
    for (const std::string_view arch : {"win64", ""}) {
        for (const ValueEdit &edit : kEdits) {
            EXPECT_EQ(Run([&] { return profile::wine::PlanValue(file, edit, arch); }),
                      Run([&] { return oracle::PlainPlanValue(file, edit, arch); }))
                << name << ", arch \"" << arch << "\"";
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

} // namespace
} // namespace furnelle::faults
