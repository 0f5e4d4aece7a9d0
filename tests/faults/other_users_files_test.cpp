// Root, or sudo -E with the player's HOME, follows the player's links as the player would, and
// may write any file they lead to. Wine runs only in a prefix its user owns, so a prefix or a
// user.reg of a third user is never where the player's game reads its settings: the save must
// refuse it, naming its owner, before a byte is written; and save the player's own prefix, as
// root and as the player.
#include "fake_home.h"
#include "fault_support.h"
#include "scratch_prefix.h"
#include "user_reg_reader.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace furnelle::faults {
namespace {

constexpr uid_t kPlayer = 65534; // nobody, whom RunSaveOnce can run as
const std::string kGameSection = "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                                 "Edition\\\\1.24\\\\Player0] 1700000000\n"
                                 "#time=1da1b2c3d4e5f60\n\"Name\"=\"Jazz\"\n";

void ChownTree(const fs::path &root, uid_t uid)
{
    ASSERT_EQ(lchown(root.c_str(), uid, uid), 0);
    for (const auto &entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(lchown(entry.path().c_str(), uid, uid), 0);
}

uid_t OwnerOf(const fs::path &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// A third user's prefix, outside the player's home, with the game's key.
class TheirPrefix {
public:
    explicit TheirPrefix(uid_t uid)
    {
        std::string name = "/tmp/furnelle-theirs-XXXXXX";
        if (mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = name;
        test::CopyTemplatePrefix(path());
        WriteFile(path() / "user.reg", ReadFile(path() / "user.reg") + kGameSection);
        ChownTree(path(), uid);
    }
    ~TheirPrefix()
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    TheirPrefix(const TheirPrefix &) = delete;
    TheirPrefix &operator=(const TheirPrefix &) = delete;

    fs::path path() const { return dir_ / "prefix"; }

private:
    fs::path dir_;
};

struct Case {
    const char *name;
    // Lays out the player's home, maybe with a link to `theirs`.
    std::function<void(const test::FakeHome &home, const fs::path &theirs)> setup;
    bool as_player = false;
    // What the refusal says after "Failed to set data for 'NetServerName': ", with {home},
    // {theirs} and {uid} replaced; empty when the save goes into the player's ~/.wine.
    std::string refusal = {};
};

const Case kCases[] = {
    {.name = "root saving the player's own prefix",
     .setup =
         [](const test::FakeHome &home, const fs::path &) {
             home.addPrefix(".wine");
         }},
    {.name = "the player saving their own prefix",
     .setup = [](const test::FakeHome &home, const fs::path &) { home.addPrefix(".wine"); },
     .as_player = true},
    {.name = "~/.wine/user.reg a link to another user's user.reg",
     .setup =
         [](const test::FakeHome &home, const fs::path &theirs) {
             const fs::path prefix = home.addPrefix(".wine");
             fs::remove(prefix / "user.reg");
             fs::create_symlink(theirs / "user.reg", prefix / "user.reg");
         },
     .refusal = "{theirs}/user.reg belongs to uid {uid}, not to nobody, who owns the prefix "
                "{home}/.wine; Wine runs only in a prefix its user owns, so nothing was changed"},
    {.name = "~/Games/jazz2 a link to another user's prefix",
     .setup =
         [](const test::FakeHome &home, const fs::path &theirs) {
             home.addPrefix(".wine");
             fs::create_directories(home.path() / "Games");
             fs::create_directory_symlink(theirs, home.path() / "Games" / "jazz2");
         },
     .refusal = "the Wine prefix {home}/Games/jazz2 belongs to uid {uid}, not to nobody, whose "
                "home {home} it was found from; Wine runs only in a prefix its user owns, so "
                "nothing was changed"},
};

std::string Filled(std::string text, const std::string &field, const std::string &value)
{
    for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at))
        text.replace(at, field.size(), value);
    return text;
}

TEST(OtherUsersFiles, ThroughThePlayersLinksAreRefusedAndTheirOwnPrefixSaved)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of other users";
    uid_t uid = 61000;
    while (getpwuid(uid) != nullptr)
        ++uid;
    for (const Case &one : kCases) {
        SCOPED_TRACE(one.name);
        const TheirPrefix theirs(uid);
        const std::string their_user_reg = ReadFile(theirs.path() / "user.reg");
        const test::FakeHome home;
        one.setup(home, theirs.path());
        ChownTree(home.path(), kPlayer);

        std::string message;
        const int status = RunSaveOnce({"server", "linked.example.org"}, &message, one.as_player);
        EXPECT_TRUE(ReadFile(theirs.path() / "user.reg") == their_user_reg)
            << "another user's user.reg changed";
        EXPECT_EQ(OwnerOf(theirs.path() / "user.reg"), uid);
        EXPECT_EQ(Leftovers(theirs.path()), std::vector<std::string>{});
        const fs::path own = home.path() / ".wine" / "user.reg";
        if (one.refusal.empty()) {
            EXPECT_EQ(status, 0) << message;
            const auto saved = LastValue(ReadFileValues(ReadFile(own)), kGameKey, u"NetServerName");
            ASSERT_TRUE(saved);
            EXPECT_EQ(StringData(saved->data), u"linked.example.org");
            EXPECT_EQ(OwnerOf(own), kPlayer);
        } else {
            EXPECT_EQ(status, 1);
            std::string expected = Filled(one.refusal, "{home}", home.path().string());
            expected = Filled(expected, "{theirs}", theirs.path().string());
            expected = Filled(expected, "{uid}", std::to_string(uid));
            EXPECT_EQ(message, "Failed to set data for 'NetServerName': " + expected);
        }
        EXPECT_EQ(Leftovers(home.path() / ".wine"), std::vector<std::string>{});
    }
}

} // namespace
} // namespace furnelle::faults
