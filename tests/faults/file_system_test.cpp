// File-system faults: each save fails with a message that says why, and user.reg keeps every
// byte. Real faults where this machine allows them (a full tmpfs, a read-only mount, another
// user), an injected one (a file size limit) where it does not.
#include "fault_support.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace furnelle::faults {
namespace {

const std::string kSystemReg = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                               "#arch=win64\n";

// A directory of its own under /tmp, which every user may enter, removed with what it holds.
class TestDir {
public:
    TestDir()
    {
        std::string name = "/tmp/furnelle-faults-XXXXXX";
        if (mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = name;
        fs::permissions(path_, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    }
    ~TestDir()
    {
        for (const fs::path &mount : mounts_)
            umount2(mount.c_str(), MNT_DETACH);
        std::error_code ignored;
        for (const auto &entry : fs::recursive_directory_iterator(path_, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TestDir(const TestDir &) = delete;
    TestDir &operator=(const TestDir &) = delete;

    const fs::path &path() const { return path_; }

    // A tmpfs of `bytes` at path()/name; false when this process may not mount.
    bool mountTmpfs(const std::string &name, std::size_t bytes)
    {
        const fs::path at = path_ / name;
        fs::create_directory(at);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=755";
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return false;
        mounts_.push_back(at);
        return true;
    }
    bool remountReadOnly(const std::string &name)
    {
        return mount(nullptr, (path_ / name).c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
    }

private:
    fs::path path_;
    std::vector<fs::path> mounts_;
};

// Makes a prefix with the template's user.reg (and a system.reg naming its architecture).
fs::path MakePrefix(const fs::path &at, const std::string &user_reg)
{
    fs::create_directories(at);
    WriteFile(at / "system.reg", kSystemReg);
    WriteFile(at / "user.reg", user_reg);
    return at;
}

void ChownTree(const fs::path &root, uid_t uid, gid_t gid)
{
    if (chown(root.c_str(), uid, gid) != 0)
        throw std::runtime_error("chown failed");
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (chown(entry.path().c_str(), uid, gid) != 0)
            throw std::runtime_error("chown failed");
    }
}

struct Fault {
    const char *name;
    // Sets up the prefix in `dir` and returns it; returns an empty path to skip (saying why in
    // `skip`). `user_reg` is the text of a real prefix's user.reg.
    std::function<fs::path(TestDir &dir, const std::string &user_reg, std::string &skip)> setup;
    // What the error says, after "Failed to set data for 'NetServerName': " unless located.
    std::string message;
    bool as_nobody = false;
    long file_size_limit = -1;
    bool relative = false; // WINEPREFIX names the prefix relative to the working directory
    bool located = false;  // refused by the look for the prefix, before the save names a value
};

const bool kRoot = geteuid() == 0;

std::vector<Fault> Faults()
{
    return {
        {"a full disk",
         [](TestDir &dir, const std::string &user_reg, std::string &skip) -> fs::path {
             // Room for one copy of user.reg but not two, so only the temporary file fails.
             const std::string text = LargeUserReg(user_reg, 600 << 10);
             if (!dir.mountTmpfs("disk", 1 << 20)) {
                 skip = "cannot mount a tmpfs here (not root)";
                 return {};
             }
             return MakePrefix(dir.path() / "disk" / "prefix", text);
         },
         "cannot write {user.reg}: the disk is full"},
        {"a file size limit",
         [](TestDir &dir, const std::string &user_reg, std::string &) {
             return MakePrefix(dir.path() / "prefix", LargeUserReg(user_reg, 200 << 10));
         },
         "cannot write {user.reg}: File too large", false, 100 << 10},
        {"a read-only file system",
         [](TestDir &dir, const std::string &user_reg, std::string &skip) -> fs::path {
             if (!dir.mountTmpfs("ro", 1 << 20)) {
                 skip = "cannot mount a tmpfs here (not root)";
                 return {};
             }
             const fs::path prefix = MakePrefix(dir.path() / "ro" / "prefix", user_reg);
             if (!dir.remountReadOnly("ro"))
                 throw std::runtime_error("cannot remount read-only");
             return prefix;
         },
         "cannot write in {prefix}: the file system is read-only"},
        {"a read-only prefix directory",
         [](TestDir &dir, const std::string &user_reg, std::string &) {
             const fs::path prefix = MakePrefix(dir.path() / "prefix", user_reg);
             if (kRoot) // the owner is the one who saves, as without root
                 ChownTree(prefix, 65534, 65534);
             fs::permissions(prefix, fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
             return prefix;
         },
         "cannot write in {prefix}: permission denied", kRoot},
        {"another user's user.reg",
         [](TestDir &dir, const std::string &user_reg, std::string &skip) -> fs::path {
             if (!kRoot) {
                 skip = "needs root, to make a file of another user";
                 return {};
             }
             const fs::path prefix = MakePrefix(dir.path() / "prefix", user_reg);
             fs::permissions(prefix / "user.reg", fs::perms::owner_read | fs::perms::owner_write);
             return prefix;
         },
         "cannot open {user.reg}: permission denied", true},
        {"a prefix of another user, readable by all",
         [](TestDir &dir, const std::string &user_reg, std::string &skip) -> fs::path {
             if (!kRoot) {
                 skip = "needs root, to make a file of another user";
                 return {};
             }
             return MakePrefix(dir.path() / "prefix", user_reg);
         },
         "{user.reg} belongs to root, not to nobody, who is saving; saved by them it would "
         "become theirs, and root's Wine could no longer read it, so nothing was changed; save "
         "as root",
         true},
        {"a read-only user.reg",
         [](TestDir &dir, const std::string &user_reg, std::string &) {
             const fs::path prefix = MakePrefix(dir.path() / "prefix", user_reg);
             fs::permissions(prefix / "user.reg", fs::perms::owner_read | fs::perms::group_read |
                                                      fs::perms::others_read);
             return prefix;
         },
         "{user.reg} is read-only; make it writable to save"},
        {"user.reg a directory",
         [](TestDir &dir, const std::string &, std::string &) {
             const fs::path prefix = dir.path() / "prefix";
             fs::create_directories(prefix / "user.reg");
             WriteFile(prefix / "user.reg" / "inside", "keep");
             return prefix;
         },
         "{user.reg} is not a regular file"},
        {"user.reg a FIFO",
         [](TestDir &dir, const std::string &, std::string &) {
             const fs::path prefix = dir.path() / "prefix";
             fs::create_directories(prefix);
             if (mkfifo((prefix / "user.reg").c_str(), 0644) != 0)
                 throw std::runtime_error("mkfifo failed");
             return prefix;
         },
         "{user.reg} is not a regular file"},
        {"a full disk, user.reg hard-linked",
         [](TestDir &dir, const std::string &user_reg, std::string &skip) -> fs::path {
             if (!dir.mountTmpfs("disk", 1 << 20)) {
                 skip = "cannot mount a tmpfs here (not root)";
                 return {};
             }
             // Rewritten in place, the file needs only the few bytes it grows by: so it ends at a
             // page's end, and the rest of the disk is filled.
             std::string text = user_reg + ";";
             text += std::string(4095 - text.size() % 4096, ';');
             text.back() = '\n';
             const fs::path prefix = MakePrefix(dir.path() / "disk" / "prefix", text);
             fs::create_hard_link(prefix / "user.reg", prefix / "user.reg.link");
             std::ofstream filler(dir.path() / "disk" / "filler", std::ios::binary);
             const std::string block(4096, 'x');
             while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
                 filler.flush();
             return prefix;
         },
         "cannot write {user.reg}: the disk is full"},
        {"user.reg a dangling link",
         [](TestDir &dir, const std::string &, std::string &) {
             const fs::path prefix = dir.path() / "prefix";
             fs::create_directories(prefix);
             fs::create_symlink("gone.reg", prefix / "user.reg");
             return prefix;
         },
         "cannot follow the link {user.reg}: No such file or directory"},
        {"WINEPREFIX a file",
         [](TestDir &dir, const std::string &user_reg, std::string &) {
             WriteFile(dir.path() / "prefix", user_reg);
             return dir.path() / "prefix";
         },
         "{prefix} is not a Wine prefix (not a directory)", false, -1, false, true},
        {"WINEPREFIX a relative path",
         [](TestDir &dir, const std::string &user_reg, std::string &) {
             return MakePrefix(dir.path() / "prefix", user_reg);
         },
         "WINEPREFIX \"{relative}\" is not an absolute path, which Wine refuses too; set it to "
         "the prefix's full path",
         false, -1, true, true},
    };
}

std::string Filled(std::string message, const fs::path &prefix, const fs::path &relative,
                   bool located)
{
    for (const auto &[field, value] : {std::pair<std::string, std::string>{"{prefix}", prefix},
                                       {"{user.reg}", prefix / "user.reg"},
                                       {"{relative}", relative}}) {
        if (const std::size_t at = message.find(field); at != std::string::npos)
            message.replace(at, field.size(), value);
    }
    return located ? message : "Failed to set data for 'NetServerName': " + message;
}

// Every byte of every file in the prefix, so that nothing may change anywhere in it.
std::map<std::string, std::string> Snapshot(const fs::path &prefix)
{
    std::map<std::string, std::string> files;
    if (!fs::is_directory(prefix)) {
        files[prefix.string()] = test::ReadFile(prefix);
        return files;
    }
    for (const auto &entry : fs::recursive_directory_iterator(prefix)) {
        if (entry.is_symlink())
            files[entry.path().string()] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[entry.path().string()] = test::ReadFile(entry.path());
    }
    return files;
}

// A user.reg as wineboot makes it, made once for all the faults.
const std::string &RealUserReg()
{
    static const std::string text = [] {
        test::ScratchPrefix real;
        return real.readUserReg();
    }();
    return text;
}

class FileSystemFault : public testing::TestWithParam<Fault> {};

TEST_P(FileSystemFault, IsReportedAndChangesNoByte)
{
    const Fault &fault = GetParam();
    TestDir dir;
    std::string skip;
    const fs::path prefix = fault.setup(dir, RealUserReg(), skip);
    if (prefix.empty())
        GTEST_SKIP() << skip;
    const auto before = Snapshot(prefix);
    // The save runs in a child, which takes the prefix from the environment it inherits.
    const fs::path relative = fs::relative(prefix);
    setenv("WINEPREFIX", fault.relative ? relative.c_str() : prefix.c_str(), 1);
    // A save that hangs fails here rather than holding up the whole suite.
    const std::vector<std::string> argv = {"timeout", "60", SaveOnceProgram(), "server",
                                           "example.org"};
    const fs::path log = dir.path() / "save.log";
    const int status =
        WaitFor(Spawn(argv, {log.string(), -1, fault.as_nobody, fault.file_size_limit}));
    unsetenv("WINEPREFIX");
    std::string message = test::ReadFile(log);
    if (message.ends_with('\n'))
        message.pop_back();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(message, Filled(fault.message, prefix, relative, fault.located));
    EXPECT_TRUE(Snapshot(prefix) == before) << "a file in the prefix changed";
}

INSTANTIATE_TEST_SUITE_P(Each, FileSystemFault, testing::ValuesIn(Faults()),
                         [](const testing::TestParamInfo<Fault> &param) {
                             std::string name = param.param.name;
                             for (char &c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST(FileSystem, ALinkedUserRegStaysALinkAndItsTargetGetsTheValue)
{
    test::ScratchPrefix prefix;
    const std::string original = prefix.readUserReg();
    const struct {
        const char *name;
        std::string target; // as the link holds it
        fs::path file;      // where that leads
    } links[] = {
        {"relative", "registry/user.reg", prefix.path() / "registry" / "user.reg"},
        {"absolute", (prefix.path() / "elsewhere.reg").string(), prefix.path() / "elsewhere.reg"},
        {"to a link", "hop.reg", prefix.path() / "registry" / "user.reg"},
    };
    fs::create_directory(prefix.path() / "registry");
    fs::create_symlink("registry/user.reg", prefix.path() / "hop.reg");
    for (const auto &link : links) {
        SCOPED_TRACE(link.name);
        WriteFile(link.file, original);
        fs::remove(prefix.userReg());
        fs::create_symlink(link.target, prefix.userReg());

        std::string message;
        ASSERT_EQ(RunSaveOnce({"server", std::string(link.name) + ".example.org"}, &message), 0)
            << message;
        ASSERT_TRUE(fs::is_symlink(prefix.userReg()));
        EXPECT_EQ(fs::read_symlink(prefix.userReg()), link.target);
        EXPECT_NE(test::ReadFile(link.file), original);
        EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{});
        EXPECT_EQ(Leftovers(link.file.parent_path()), std::vector<std::string>{});
        const RegKeys keys = prefix.exportKey("HKCU\\Software\\Epic MegaGames\\Game");
        EXPECT_EQ(keys.at(kGame).at("NetServerName"),
                  ExportedString(std::string(link.name) + ".example.org"));
    }
}

// Wine rewrites a user.reg of more than one link in place, so that every link sees its save; so
// does the Registry, and the value is read through either name. The key is near the start of a
// large file, so that everything after it moves.
TEST(FileSystem, AHardLinkedUserRegKeepsItsLinks)
{
    test::ScratchPrefix prefix;
    prefix.writeUserReg(LargeUserReg(prefix.readUserReg() +
                                         "\n[Software\\\\Epic MegaGames\\\\Game] 1700000000\n"
                                         "#time=1da1b2c3d4e5f60\n\"NetServerName\"=\"old\"\n",
                                     1 << 20));
    const fs::path other = prefix.path() / "shared.reg";
    fs::create_hard_link(prefix.userReg(), other);
    const RegKeys before = prefix.exportKey("HKCU");
    const std::string original = prefix.readUserReg();

    std::string message;
    ASSERT_EQ(RunSaveOnce({"server", "linked.example.org"}, &message), 0) << message;
    EXPECT_EQ(fs::hard_link_count(prefix.userReg()), 2u);
    EXPECT_TRUE(fs::equivalent(prefix.userReg(), other));
    EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{});
    const std::string saved = prefix.readUserReg();
    EXPECT_EQ(OtherChanges(KeysTheSaveWrote(before, original, saved),
                           KeysTheSaveWrote(prefix.exportKey("HKCU"), original, saved),
                           {{kGame, "NetServerName", ExportedString("linked.example.org")}}),
              "");
}

} // namespace
} // namespace furnelle::faults
