// Root, or sudo -E with the player's HOME, follows the player's links as the player would, and
// may write any file they lead to. Wine runs only in a prefix its user owns, so a prefix or a
// user.reg of a third user is never where the player's game reads its settings: the save must
// refuse it, naming its owner, before a byte is written; and save the player's own prefix, as
// root and as the player. A prefix named in WINEPREFIX is taken as named, whoever owns it, but
// not a user.reg of another user than the prefix's.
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
    // WINEPREFIX, with {home} and {theirs} replaced; empty: unset, the prefix is searched for.
    std::string wineprefix = {};
    // What the refusal says, with {home}, {theirs} and {uid} replaced; empty when the value is
    // saved.
    std::string refusal = {};
    bool saved_in_theirs = false; // else, when saved, in the player's ~/.wine
};

void LinkUserReg(const test::FakeHome &home, const fs::path &theirs)
{
    const fs::path prefix = home.addPrefix(".wine");
    fs::remove(prefix / "user.reg");
    fs::create_symlink(theirs / "user.reg", prefix / "user.reg");
}

const std::string kLinkedUserReg =
    "Failed to set data for 'NetServerName': {theirs}/user.reg belongs to uid {uid}, not to "
    "nobody, who owns the prefix {home}/.wine; "
    "Wine runs only in a prefix its user owns, so nothing was changed";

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
     .setup = LinkUserReg,
     .refusal = kLinkedUserReg},
    {.name = "~/Games/jazz2 a link to another user's prefix",
     .setup =
         [](const test::FakeHome &home, const fs::path &theirs) {
             home.addPrefix(".wine");
             fs::create_directories(home.path() / "Games");
             fs::create_directory_symlink(theirs, home.path() / "Games" / "jazz2");
         },
     // Refused by the look for the prefix, before the save names a value.
     .refusal = "the Wine prefix {home}/Games/jazz2 belongs to uid {uid}, not to nobody, whose "
                "home {home} it was found from; Wine runs only in a prefix its user owns, so "
                "nothing was changed"},
    // Named, a prefix is taken as it is, whoever owns it; its user.reg must still be its owner's.
    {.name = "WINEPREFIX naming another user's prefix, as root",
     .setup = [](const test::FakeHome &home, const fs::path &) { home.addPrefix(".wine"); },
     .wineprefix = "{theirs}",
     .saved_in_theirs = true},
    {.name = "WINEPREFIX naming ~/.wine, whose user.reg is a link to another user's",
     .setup = LinkUserReg,
     .wineprefix = "{home}/.wine",
     .refusal = kLinkedUserReg},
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

        const auto filled = [&](std::string text) {
            text = Filled(text, "{home}", home.path().string());
            text = Filled(text, "{theirs}", theirs.path().string());
            return Filled(text, "{uid}", std::to_string(uid));
        };
        if (!one.wineprefix.empty())
            setenv("WINEPREFIX", filled(one.wineprefix).c_str(), 1);

        std::string message;
        const int status = RunSaveOnce({"server", "linked.example.org"}, &message, one.as_player);
        unsetenv("WINEPREFIX");
        const fs::path their_file = theirs.path() / "user.reg";
        const fs::path own = home.path() / ".wine" / "user.reg";
        if (!one.saved_in_theirs) {
            EXPECT_TRUE(ReadFile(their_file) == their_user_reg)
                << "another user's user.reg changed";
        }
        EXPECT_EQ(OwnerOf(their_file), uid);
        EXPECT_EQ(Leftovers(theirs.path()), std::vector<std::string>{});
        if (one.refusal.empty()) {
            EXPECT_EQ(status, 0) << message;
            const fs::path saved_in = one.saved_in_theirs ? their_file : own;
            const auto saved =
                LastValue(ReadFileValues(ReadFile(saved_in)), kGameKey, u"NetServerName");
            ASSERT_TRUE(saved);
            EXPECT_EQ(StringData(saved->data), u"linked.example.org");
            EXPECT_EQ(OwnerOf(own), kPlayer);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(message, filled(one.refusal));
        }
        EXPECT_EQ(Leftovers(home.path() / ".wine"), std::vector<std::string>{});
    }
}

} // namespace
} // namespace furnelle::faults
