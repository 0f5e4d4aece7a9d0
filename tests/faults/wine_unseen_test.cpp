// A real wineserver holding the prefix where the save cannot see it the plain way: its working
// folder unreadable (a confinement such as AppArmor under Snap, with a /tmp of its own), the
// prefix reached through another mount of it (bindfs), or the save in a container with
// processes of its own into which the prefix is mounted from outside. Each server changes a
// setting of its own and is stopped, and awaited, before the file is read back: the save must
// refuse, saying what to do, and lose nothing of Wine's; a prefix on the container's own file
// system still saves.
#include "fault_support.h"
#include "scratch_prefix.h"
#include "user_reg_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <optional>
#include <stdexcept>

namespace furnelle::faults {
namespace {

const std::string kWineKey = "HKCU\\Software\\Furnelle Unseen";

// `argv` with WINEPREFIX, as `uid` when given, with an environment of its own as a player's.
std::vector<std::string> InPrefix(const fs::path &prefix, std::vector<std::string> argv,
                                  std::optional<uid_t> uid = {})
{
    std::vector<std::string> full;
    if (uid) {
        const std::string id = std::to_string(*uid);
        full = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    }
    full.insert(full.end(), {"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + prefix.string(),
                             "WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all"});
    for (const char *name : {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char *value = std::getenv(name))
            full.push_back(std::string(name) + "=" + value);
    }
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

int RunLogged(const std::vector<std::string> &argv, const fs::path &log)
{
    return WaitFor(Spawn(argv, {log.string()}));
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A Wine setting that the running server holds in memory and writes as it exits.
void ChangeInWine(const fs::path &prefix, std::optional<uid_t> uid = {})
{
    ASSERT_EQ(
        test::RunProcess(InPrefix(
            prefix, {"wine", "reg", "add", kWineKey, "/v", "Kept", "/d", "by wine", "/f"}, uid)),
        0);
}

// Once the server is gone: Wine's setting there, the saved value not.
void ExpectWinesFile(const fs::path &user_reg)
{
    const FileValues values = ReadFileValues(ReadFile(user_reg));
    EXPECT_TRUE(LastValue(values, u"Software\\Furnelle Unseen", u"Kept"))
        << "Wine's own setting was lost";
    EXPECT_FALSE(LastValue(values, kGameKey, u"NetServerName"))
        << "the value was written while Wine ran";
}

const std::string kRunning =
    "Wine is running in {prefix}; close the game and every other Wine program there (or run "
    "WINEPREFIX={prefix} wineserver -k), then save again";

std::string Filled(std::string text, const fs::path &prefix)
{
    for (std::size_t at; (at = text.find("{prefix}")) != std::string::npos;)
        text.replace(at, 8, prefix.string());
    return "Failed to set data for 'NetServerName': " + text;
}

// The player's own wineserver, started from a copy of the program that the player may run but
// not read: Linux then lets no process of theirs read its working folder or open files, as a
// confinement denies them. The save runs as the player with the server's folder hidden, as a
// /tmp of its own hides it, and its lock with it.
TEST(WineUnseen, AServerWhoseFolderCannotBeReadRefuses)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the server as another user and hide /tmp";
    // A user of its own, so that no save of another test, as nobody say, meets this server.
    const MadeUser player("unseen");
    const uid_t uid = player.uid();
    test::ScratchPrefix prefix;
    fs::remove(prefix.path() / "wineserver");
    const fs::path program = prefix.path() / "bin" / "wineserver";
    fs::create_directories(program.parent_path());
    fs::copy_file("/usr/lib/wine/wineserver64", program);
    ASSERT_EQ(chmod(program.c_str(), 0711), 0);
    for (const auto &entry : fs::recursive_directory_iterator(prefix.path())) {
        if (entry.path() != program) {
            ASSERT_EQ(lchown(entry.path().c_str(), uid, uid), 0);
        }
    }
    ASSERT_EQ(chown(prefix.path().c_str(), uid, uid), 0);
    const fs::path log = prefix.path() / "save.log";
    WriteFile(log, "");
    ASSERT_EQ(chown(log.c_str(), uid, uid), 0);

    ASSERT_EQ(test::RunProcess(InPrefix(prefix.path(), {program.string(), "-p"}, uid)), 0);
    ChangeInWine(prefix.path(), uid);
    // The server's folders as the save would look for them, hidden as a /tmp of its own hides
    // them: where Debian's Wine put it (named in PREFIX/wineserver), and upstream's place.
    const std::string named = ReadFile(prefix.path() / "wineserver");
    const fs::path server_root = named.empty() ? fs::path()
                                 : fs::path(named.substr(0, named.find('\n'))).is_absolute()
                                     ? fs::path(named.substr(0, named.find('\n')))
                                     : fs::path("/tmp") / named.substr(0, named.find('\n'));
    std::string hide;
    for (const fs::path &dir : {server_root, fs::path("/tmp/.wine-" + std::to_string(uid))}) {
        if (!dir.empty() && fs::is_directory(dir))
            hide += "mount -t tmpfs tmpfs " + dir.string() + " && ";
    }
    ASSERT_FALSE(hide.empty()) << "the server's folder was not found";
    std::vector<std::string> save = {"unshare", "--mount", "sh", "-c", hide + "exec \"$@\"", "sh"};
    for (const std::string &arg :
         InPrefix(prefix.path(), {SaveOnceProgram(), "server", "unseen.example.org"}, uid))
        save.push_back(arg);
    const int status = RunLogged(save, log);
    const std::string message = Trimmed(ReadFile(log));
    test::RunProcess(InPrefix(prefix.path(), {program.string(), "-k"}, uid));
    test::RunProcess(InPrefix(prefix.path(), {program.string(), "-w"}, uid));

    EXPECT_EQ(status, 1) << message;
    EXPECT_TRUE(message.starts_with("Failed to set data for 'NetServerName': a wineserver runs "
                                    "(process "))
        << message;
    EXPECT_NE(message.find(") whose prefix Furnelle may not see, so it cannot tell whether it "
                           "serves " +
                           prefix.path().string() +
                           " and would write its own registry back over the value; close the "
                           "game and every other Wine program, or run Furnelle outside the "
                           "sandbox that hides it, then save again"),
              std::string::npos)
        << message;
    ExpectWinesFile(prefix.userReg());
    EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{});
}

// The prefix's folder seen through bindfs at another path: a server started there names its
// folder after bindfs's device, and works in it, so neither its lock nor its working folder
// names the prefix as the save reaches it.
TEST(WineUnseen, AServerThroughAnotherMountOfThePrefixRefuses)
{
    if (!fs::exists("/dev/fuse"))
        GTEST_SKIP() << "needs /dev/fuse, for a FUSE file system";
    test::ScratchPrefix prefix;
    fs::remove(prefix.path() / "wineserver");
    std::string view_dir = "/tmp/furnelle-view-XXXXXX";
    ASSERT_NE(mkdtemp(view_dir.data()), nullptr);
    const fs::path log = fs::path(view_dir + ".log");
    try {
        if (test::RunProcess({"bindfs", prefix.path().string(), view_dir}, log.string()) != 0) {
            const std::string why = ReadFile(log);
            fs::remove(log);
            fs::remove(view_dir);
            GTEST_SKIP() << "cannot mount bindfs here: " << why;
        }
    } catch (const std::runtime_error &error) {
        fs::remove(view_dir);
        GTEST_SKIP() << "bindfs is not installed: " << error.what();
    }
    const fs::path view = view_dir;
    ASSERT_EQ(test::RunProcess(InPrefix(view, {"wineserver", "-p"})), 0);
    ChangeInWine(view);

    const int status =
        RunLogged(InPrefix(prefix.path(), {SaveOnceProgram(), "server", "view.org"}), log);
    const std::string message = Trimmed(ReadFile(log));
    test::RunProcess(InPrefix(view, {"wineserver", "-k"}));
    test::RunProcess(InPrefix(view, {"wineserver", "-w"}));
    test::RunProcess({"fusermount", "-u", view_dir});
    fs::remove(log);
    fs::remove(view_dir);

    EXPECT_EQ(status, 1) << message;
    EXPECT_EQ(message, Filled(kRunning, prefix.path()));
    ExpectWinesFile(prefix.userReg());
    EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{});
}

// A container as Docker and Podman make them: a root file system of its own, processes of its
// own and their mark (/.dockerenv, /run/.containerenv), made here with bubblewrap. The prefix is
// either on its root, as a game installed in the container, or mounted into it from outside, as
// distrobox shares the player's home, where a Wine on the host may serve it.
struct ContainerCase {
    const char *name;
    const char *mark;
    bool from_outside;
    bool wine_runs; // on the host
};

const ContainerCase kContainerCases[] = {
    {"Docker, the prefix mounted from outside, Wine running outside", "/.dockerenv", true, true},
    {"Podman, the prefix mounted from outside, Wine not running", "/run/.containerenv", true,
     false},
    {"Docker, the prefix on the container's own file system", "/.dockerenv", false, false},
    {"Podman, the prefix on the container's own file system", "/run/.containerenv", false, false},
};

TEST(WineUnseen, AContainerRefusesAPrefixMountedFromOutside)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for bubblewrap to mount a root of its own";
    for (const ContainerCase &one : kContainerCases) {
        SCOPED_TRACE(one.name);
        test::ScratchPrefix host;
        fs::remove(host.path() / "wineserver");
        std::string root_dir = "/tmp/furnelle-container-XXXXXX";
        ASSERT_NE(mkdtemp(root_dir.data()), nullptr);
        const fs::path root = root_dir;
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        test::CopyTemplatePrefix(root / "prefix");
        fs::remove(root / "prefix" / "wineserver");
        const fs::path mark = root / "mark";
        WriteFile(mark, "");
        // The prefix as the save inside names it, and the same folder on the host.
        const fs::path inside = one.from_outside ? host.path() : fs::path("/prefix");
        const fs::path outside = one.from_outside ? host.path() : root / "prefix";

        const std::string program_dir = fs::path(SaveOnceProgram()).parent_path().string();
        std::vector<std::string> argv = {"bwrap", "--die-with-parent", "--bind", root.string(),
                                         "/"};
        const auto add = [&argv](std::initializer_list<std::string> more) {
            argv.insert(argv.end(), more);
        };
        add({"--dev", "/dev", "--proc", "/proc", "--unshare-pid", "--tmpfs", "/tmp"});
        add({"--ro-bind", "/usr", "/usr", "--ro-bind", "/etc", "/etc"});
        for (const std::string dir : {"bin", "lib", "lib64", "sbin"})
            add({"--symlink", "usr/" + dir, "/" + dir});
        add({"--ro-bind", mark.string(), one.mark});
        add({"--ro-bind", program_dir, program_dir});
        if (one.from_outside)
            add({"--bind", host.path().string(), host.path().string()});
        add({"--"});
        for (const std::string &arg :
             InPrefix(inside, {SaveOnceProgram(), "server", "container.example.org"}))
            argv.push_back(arg);

        if (one.wine_runs) {
            ASSERT_EQ(test::RunProcess(InPrefix(outside, {"wineserver", "-p"})), 0);
            ChangeInWine(outside);
        }
        const fs::path log = host.path() / "container.log";
        const int status = RunLogged(argv, log);
        const std::string message = Trimmed(ReadFile(log));
        fs::remove(log);
        if (one.wine_runs) {
            test::RunProcess(InPrefix(outside, {"wineserver", "-k"}));
            test::RunProcess(InPrefix(outside, {"wineserver", "-w"}));
        }

        const std::string runtime = one.mark == std::string("/.dockerenv") ? "Docker" : "Podman";
        if (one.from_outside) {
            EXPECT_EQ(status, 1) << message;
            EXPECT_EQ(message,
                      Filled("Furnelle runs in a container (" + runtime +
                                 ") with processes of its own, and the prefix lies on " +
                                 host.path().string() +
                                 ", a folder mounted into it from outside, where a Wine outside "
                                 "the container may run, hidden from it, so it cannot tell "
                                 "whether Wine is running in {prefix}, which would write its own "
                                 "registry back over the value; run Furnelle outside the sandbox "
                                 "or container, on the system where the game runs",
                             inside));
            if (one.wine_runs) {
                ExpectWinesFile(outside / "user.reg");
            } else {
                EXPECT_FALSE(LastValue(ReadFileValues(ReadFile(outside / "user.reg")), kGameKey,
                                       u"NetServerName"));
            }
        } else {
            EXPECT_EQ(status, 0) << message;
            EXPECT_EQ(
                test::ExportValue(outside, "HKCU\\Software\\Epic MegaGames\\Game", "NetServerName"),
                ExportedString("container.example.org"));
        }
        EXPECT_EQ(Leftovers(outside), std::vector<std::string>{});
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
}

} // namespace
} // namespace furnelle::faults
