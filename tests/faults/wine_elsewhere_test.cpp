// A wineserver serving the prefix from a place that the user saving does not use: started by the
// prefix's owner while another user saves, or with another TMPDIR. The save must see it and
// refuse, changing nothing, since the server would write its own registry over the value.
#include "fault_support.h"
#include "scratch_prefix.h"
#include "user_reg_reader.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace furnelle::faults {
namespace {

// `wineserver ARG` for the prefix with `environment` added, as `uid` when given (with setpriv,
// which needs root).
int Wineserver(const fs::path &prefix, const std::string &arg,
               const std::vector<std::string> &environment, std::optional<uid_t> uid = {})
{
    std::vector<std::string> argv;
    if (uid) {
        const std::string id = std::to_string(*uid);
        argv = {"setpriv", "--reuid=" + id,      "--regid=" + id,          "--clear-groups", "env",
                "-i",      "PATH=/usr/bin:/bin", "HOME=" + prefix.string()};
    } else {
        argv = {"env"};
    }
    argv.insert(argv.end(), {"WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all"});
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {"wineserver", arg});
    return WaitFor(Spawn(argv));
}

// Saves, and expects the save to refuse as Wine is running, with the value nowhere.
void ExpectRefused(const test::ScratchPrefix &prefix)
{
    std::string message;
    EXPECT_EQ(RunSaveOnce({"server", "seen.example.org"}, &message), 1);
    EXPECT_NE(message.find("Wine is running in " + prefix.path().string()), std::string::npos)
        << message;
}

void ExpectNoValue(const test::ScratchPrefix &prefix)
{
    EXPECT_FALSE(LastValue(ReadFileValues(prefix.readUserReg()), kGameKey, u"NetServerName"))
        << "the value was written while Wine ran";
}

// Debian's Wine puts the server directory under $TMPDIR when /run/user/UID does not exist, and
// names only its last part in PREFIX/wineserver: the save, with its own TMPDIR, finds the server
// only as a process working in that directory.
TEST(WineRuns, StartedWithAnotherTmpdirIsSeen)
{
    test::ScratchPrefix prefix;
    const fs::path tmpdir = prefix.path() / "another-tmp";
    fs::create_directory(tmpdir);
    ASSERT_EQ(Wineserver(prefix.path(), "-p", {"TMPDIR=" + tmpdir.string()}), 0);
    const bool under_tmpdir = !fs::is_empty(tmpdir);
    if (under_tmpdir)
        ExpectRefused(prefix);
    Wineserver(prefix.path(), "-k", {"TMPDIR=" + tmpdir.string()});
    Wineserver(prefix.path(), "-w", {"TMPDIR=" + tmpdir.string()});
    if (!under_tmpdir)
        GTEST_SKIP() << "this Wine keeps its server directory in /run/user, not under TMPDIR";
    ExpectNoValue(prefix);
}

// Wine runs only in a prefix its user owns, so its server directory is under the owner's uid:
// here /run/user/UID/wine, as with a login session. The save runs as root.
TEST(WineRuns, OfThePrefixOwnerIsSeenByAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run a wineserver as another user";
    uid_t uid = 61000;
    while (getpwuid(uid) != nullptr || fs::exists("/run/user/" + std::to_string(uid)))
        ++uid;
    test::ScratchPrefix prefix;
    // A name the template's server left, whose directory belongs to root.
    fs::remove(prefix.path() / "wineserver");
    for (const auto &entry : fs::recursive_directory_iterator(prefix.path()))
        ASSERT_EQ(lchown(entry.path().c_str(), uid, uid), 0);
    ASSERT_EQ(chown(prefix.path().c_str(), uid, uid), 0);
    const bool had_run_user = fs::exists("/run/user");
    const fs::path run_user = "/run/user/" + std::to_string(uid);
    fs::create_directories(run_user);
    ASSERT_EQ(chown(run_user.c_str(), uid, uid), 0);
    fs::permissions(run_user, fs::perms::owner_all);

    ASSERT_EQ(Wineserver(prefix.path(), "-p", {}, uid), 0);
    ExpectRefused(prefix);
    Wineserver(prefix.path(), "-k", {}, uid);
    Wineserver(prefix.path(), "-w", {}, uid);
    ExpectNoValue(prefix);
    fs::remove_all(had_run_user ? run_user : fs::path("/run/user"));
}

} // namespace
} // namespace furnelle::faults
