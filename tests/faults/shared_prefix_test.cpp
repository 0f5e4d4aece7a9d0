// A prefix in a folder its owner shares with a group: a user of that group may make files there,
// but a user.reg they make is theirs, which the owner's Wine can no longer read, and on its way
// out replaces with a registry of nothing. The save must keep the owner, group and mode of
// user.reg, or refuse, naming both users; root saves as the file's owner. Real users and groups
// (useradd), a real Wine of the owner reading the file back.
#include "fault_support.h"
#include "scratch_prefix.h"
#include "user_reg_reader.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace furnelle::faults {
namespace {

// The prefix's owner and a user who shares a group with them, made for the test.
class SharingUsers {
public:
    const std::string &owner() const { return owner_.name(); }
    const std::string &saver() const { return saver_.name(); }
    uid_t uid(const std::string &name) const { return getpwnam(name.c_str())->pw_uid; }
    gid_t ownGroup(const std::string &name) const { return getpwnam(name.c_str())->pw_gid; }
    gid_t share() const { return share_.gid(); }

private:
    MadeGroup share_{"share"};
    MadeUser owner_{"owner", share_.name()};
    MadeUser saver_{"saver", share_.name()};
};

// Runs `argv` as `user` with the groups useradd gave them, WINEPREFIX and a HOME of `prefix`.
int RunAs(const std::string &user, const fs::path &prefix, std::vector<std::string> argv,
          const std::string &output = "/dev/null")
{
    std::vector<std::string> full = {"setpriv",
                                     "--reuid=" + user,
                                     "--regid=" + user,
                                     "--init-groups",
                                     "env",
                                     "-i",
                                     "PATH=/usr/bin:/bin",
                                     "HOME=" + prefix.string(),
                                     "WINEPREFIX=" + prefix.string(),
                                     "WINEDEBUG=-all"};
    if (const char *asan = std::getenv("ASAN_OPTIONS"))
        full.push_back("ASAN_OPTIONS=" + std::string(asan));
    if (const char *tsan = std::getenv("TSAN_OPTIONS"))
        full.push_back("TSAN_OPTIONS=" + std::string(tsan));
    full.insert(full.end(), argv.begin(), argv.end());
    return WaitFor(Spawn(full, {output}));
}

struct FileFacts {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const FileFacts &) const = default;
};

FileFacts FactsOf(const fs::path &path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0};
    return {info.st_uid, info.st_gid, info.st_mode & 07777};
}

std::ostream &operator<<(std::ostream &out, const FileFacts &facts)
{
    return out << "uid " << facts.uid << ", gid " << facts.gid << ", mode 0" << std::oct
               << facts.mode << std::dec;
}

struct Case {
    const char *name;
    bool setgid_folder;
    bool in_own_group; // user.reg in its owner's own group, else in the shared one
    mode_t mode;       // of user.reg
    const char *saver; // "owner", "saver" or "root"
    bool saved;
};

const Case kCases[] = {
    {"another user of the group, user.reg 0640", false, false, 0640, "saver", false},
    {"another user of the group, user.reg 0660", false, false, 0660, "saver", false},
    {"another user of the group, setgid folder", true, false, 0660, "saver", false},
    {"root", false, false, 0640, "root", true},
    {"root, setgid folder", true, true, 0600, "root", true},
    // The folder's setgid bit gives a new file the shared group, not the owner's own.
    {"the owner, setgid folder, user.reg in the owner's own group", true, true, 0600, "owner",
     true},
};

TEST(SharedPrefix, SavedOnlyAsTheOwnerOfUserReg)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make users and groups";
    const SharingUsers users;
    const uid_t owner = users.uid(users.owner());
    for (const Case &one : kCases) {
        SCOPED_TRACE(one.name);
        std::string dir = "/tmp/furnelle-shared-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        const fs::path prefix = fs::path(dir) / "prefix";
        test::CopyTemplatePrefix(prefix);
        // A name the template's server left, whose directory belongs to root.
        fs::remove(prefix / "wineserver");
        WriteFile(prefix / "user.reg",
                  ReadFile(prefix / "user.reg") +
                      "\n[Software\\\\Furnelle Owner] 1700000000\n\"Kept\"=\"theirs\"\n");
        const gid_t file_group = one.in_own_group ? users.ownGroup(users.owner()) : users.share();
        for (const auto &entry : fs::recursive_directory_iterator(prefix))
            ASSERT_EQ(lchown(entry.path().c_str(), owner, users.share()), 0);
        ASSERT_EQ(chown(prefix.c_str(), owner, users.share()), 0);
        ASSERT_EQ(chmod(prefix.c_str(), one.setgid_folder ? 02775 : 0775), 0);
        ASSERT_EQ(chown((prefix / "user.reg").c_str(), owner, file_group), 0);
        ASSERT_EQ(chmod((prefix / "user.reg").c_str(), one.mode), 0);
        const std::string before = ReadFile(prefix / "user.reg");
        const FileFacts facts = FactsOf(prefix / "user.reg");

        const std::string saver = one.saver == std::string("owner")   ? users.owner()
                                  : one.saver == std::string("saver") ? users.saver()
                                                                      : std::string();
        const fs::path output = fs::path(dir) / "save.log";
        WriteFile(output, "");
        chmod(output.c_str(), 0666);
        const std::vector<std::string> save = {SaveOnceProgram(), "server", "shared.example.org"};
        int status = 0;
        if (saver.empty()) {
            setenv("WINEPREFIX", prefix.c_str(), 1);
            status = WaitFor(Spawn(save, {output.string()}));
            unsetenv("WINEPREFIX");
        } else {
            status = RunAs(saver, prefix, save, output.string());
        }
        std::string message = ReadFile(output);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();

        EXPECT_EQ(FactsOf(prefix / "user.reg"), facts);
        EXPECT_EQ(Leftovers(prefix), std::vector<std::string>{});
        if (one.saved) {
            EXPECT_EQ(status, 0) << message;
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(message,
                      "Failed to set data for 'NetServerName': " + (prefix / "user.reg").string() +
                          " belongs to " + users.owner() + ", not to " + users.saver() +
                          ", who is saving; saved by them it would become theirs, and " +
                          users.owner() +
                          "'s Wine could no longer read it, so nothing was changed; "
                          "save as " +
                          users.owner());
            EXPECT_TRUE(ReadFile(prefix / "user.reg") == before) << "user.reg changed";
        }

        // The owner's own Wine reads the file, all of it, and writes it back as it exits.
        const fs::path query = fs::path(dir) / "query.log";
        WriteFile(query, "");
        chmod(query.c_str(), 0666);
        EXPECT_EQ(RunAs(users.owner(), prefix,
                        {"wine", "reg", "query", "HKCU\\Software\\Furnelle Owner", "/v", "Kept"},
                        query.string()),
                  0)
            << "the owner's Wine lost its own setting:\n"
            << ReadFile(query);
        RunAs(users.owner(), prefix, {"wineserver", "-w"});
        const auto value =
            LastValue(ReadFileValues(ReadFile(prefix / "user.reg")), kGameKey, u"NetServerName");
        if (one.saved) {
            ASSERT_TRUE(value) << "the value is gone once the owner's Wine exited";
            EXPECT_EQ(StringData(value->data), u"shared.example.org");
        } else {
            EXPECT_FALSE(value);
        }
        EXPECT_EQ(FactsOf(prefix / "user.reg").uid, owner);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}

} // namespace
} // namespace furnelle::faults
