// A save writes the new file from the plan made ahead while the whole file is checked: whatever
// the check then says, user.reg ends as the check's plan makes it, or untouched when it refuses,
// and no temporary file stays behind. With one link and with two, where nothing may be written
// before the check.
#include "fault_support.h"
#include "file_bytes.h"
#include "wine/user_reg_edit.h"
#include "wine/user_reg_file.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <ostream>
#include <stdexcept>

namespace furnelle::faults {
namespace {

using profile::wine::FormatError;
using profile::wine::PlanValue;
using profile::wine::TextEdit;
using profile::wine::UserRegFile;
using profile::wine::ValueEdit;

const fs::path kCorpus = FURNELLE_CORPUS_DIR;

const ValueEdit kEdit{u"Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player0",
                      u"Name", u"Spaz", 0x1dd91c920660c56};

class ScratchDir {
public:
    ScratchDir()
    {
        std::string name = (fs::temp_directory_path() / "furnelle-ahead-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

enum class Check { Agrees, Differs, Refuses };

struct Case {
    const char *name;
    bool hard_linked;
    Check check;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class WriteAhead : public testing::TestWithParam<Case> {};

TEST_P(WriteAhead, TheFileEndsAsTheCheckSays)
{
    const Case &c = GetParam();
    const ScratchDir dir;
    const fs::path user_reg = dir.path() / "user.reg";
    const std::string before = test::ReadFile(kCorpus / "wine_fresh.reg");
    test::WriteFile(user_reg, before);
    if (c.hard_linked)
        fs::create_hard_link(user_reg, dir.path() / "user.reg.link");
    const std::string wanted = profile::wine::SetValue(before, kEdit);

    UserRegFile file(user_reg);
    const std::vector<TextEdit> planned = PlanValue(file.text(), kEdit);
    // A guess that sets another value: what reaches the disk must not be it.
    std::vector<TextEdit> ahead = planned;
    if (c.check != Check::Agrees)
        ahead = PlanValue(file.text(), {kEdit.key, u"Name", u"Wrong", kEdit.filetime});
    const auto check = [&] {
        if (c.check == Check::Refuses)
            throw FormatError(7, "refused by the test");
        return planned;
    };

    if (c.check == Check::Refuses) {
        EXPECT_THROW(file.replace(ahead, check, [] {}), FormatError);
        EXPECT_TRUE(test::ReadFile(user_reg) == before) << "user.reg changed";
    } else {
        EXPECT_EQ(file.replace(ahead, check, [] {}), UserRegFile::Outcome::Replaced);
        EXPECT_TRUE(test::ReadFile(user_reg) == wanted) << "user.reg is not what the check planned";
    }
    if (c.hard_linked) {
        EXPECT_TRUE(test::ReadFile(dir.path() / "user.reg.link") == test::ReadFile(user_reg));
    }
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteAhead,
                         testing::Values(Case{"OneLinkAgrees", false, Check::Agrees},
                                         Case{"OneLinkDiffers", false, Check::Differs},
                                         Case{"OneLinkRefuses", false, Check::Refuses},
                                         Case{"TwoLinksAgree", true, Check::Agrees},
                                         Case{"TwoLinksDiffer", true, Check::Differs},
                                         Case{"TwoLinksRefuse", true, Check::Refuses}),
                         [](const testing::TestParamInfo<Case> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace furnelle::faults
