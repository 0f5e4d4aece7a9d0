// The save run inside a bubblewrap sandbox while a real wineserver serves the prefix outside it.
// Set up as Flatpak sets up its sandboxes (processes and a /tmp of its own), the sandbox sees
// neither the server nor its lock, though the prefix is the same folder inside and out: the save
// must refuse, saying why, since the server writes its registry back over it. A sandbox that
// shares the system's processes and /tmp sees Wine, and saves when Wine does not run.
#include "fault_support.h"
#include "scratch_prefix.h"
#include "user_reg_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <initializer_list>
#include <stdexcept>

// A sanitizer's runtime reads /proc for itself, and fails without it before the save's own word.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FURNELLE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FURNELLE_SANITIZED 1
#endif
#endif

namespace furnelle::faults {
namespace {

#ifdef FURNELLE_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// How the sandbox is set up.
enum class Setup {
    Flatpak,     // processes and a /tmp of its own, as Flatpak sets up its sandboxes
    WithoutProc, // so too, and no /proc at all
    Sharing,     // the system's processes, /tmp and /run
};

// The system's programs and libraries, read-only, and the two folders the save needs: Debian
// keeps /bin, /lib and /sbin in /usr.
std::vector<std::string> Sandbox(Setup setup, const fs::path &prefix)
{
    const std::string program_dir = fs::path(SaveOnceProgram()).parent_path().string();
    std::vector<std::string> argv = {"bwrap", "--die-with-parent", "--dev", "/dev"};
    const auto add = [&argv](std::initializer_list<std::string> more) {
        argv.insert(argv.end(), more);
    };
    add({"--ro-bind", "/usr", "/usr", "--ro-bind", "/etc", "/etc"});
    for (const std::string dir : {"bin", "lib", "lib64", "sbin"})
        add({"--symlink", "usr/" + dir, "/" + dir});
    if (setup != Setup::WithoutProc)
        add({"--proc", "/proc"});
    if (setup == Setup::Sharing)
        add({"--bind", "/tmp", "/tmp", "--bind", "/run", "/run"});
    else
        add({"--unshare-pid", "--tmpfs", "/tmp"});
    // After /tmp, which would otherwise hide a build or a prefix under it.
    add({"--ro-bind", program_dir, program_dir, "--bind", prefix.string(), prefix.string()});
    return argv;
}

// Runs `command` in the sandbox; the exit code, and its output in `output`.
int RunInSandbox(Setup setup, const fs::path &prefix, const std::vector<std::string> &command,
                 std::string &output)
{
    std::vector<std::string> argv = Sandbox(setup, prefix);
    argv.push_back("--");
    argv.insert(argv.end(), command.begin(), command.end());
    const fs::path log = prefix / "sandbox.log";
    const int code = WaitFor(Spawn(argv, {log.string()}));
    output = ReadFile(log);
    fs::remove(log);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return code;
}

struct Case {
    const char *name;
    Setup setup;
    bool wine_runs;
    // What the refusal says after "Failed to set data for 'NetServerName': ", {prefix} replaced;
    // empty when the value is saved.
    std::string refusal = {};
};

const std::string kCannotTell =
    ", so it cannot tell whether Wine is running in {prefix}, which would write its own registry "
    "back over the value; run Furnelle outside the sandbox or container, on the system where "
    "the game runs";
const std::string kHidden = "Furnelle runs in a sandbox with processes of its own, which hides "
                            "the processes of the system outside it" +
                            kCannotTell;

const Case kCases[] = {
    {"as Flatpak: processes and a /tmp of its own, the game running", Setup::Flatpak, true,
     kHidden},
    {"as Flatpak, Wine not running, which it cannot tell", Setup::Flatpak, false, kHidden},
    {"so too, and no /proc", Setup::WithoutProc, false,
     "Furnelle cannot see the system's processes (/proc is not there)" + kCannotTell},
    {"sharing the system's processes and /tmp, the game running", Setup::Sharing, true,
     "Wine is running in {prefix}; close the game and every other Wine program there (or run "
     "WINEPREFIX={prefix} wineserver -k), then save again"},
    {"sharing the system's processes and /tmp", Setup::Sharing, false},
};

TEST(Sandbox, HidingWineRefusesAndSeeingItSaves)
{
    for (const Case &one : kCases) {
        SCOPED_TRACE(one.name);
        // The sanitizer builds run the other cases; the plain build runs this one.
        if (kSanitized && one.setup == Setup::WithoutProc)
            continue;
        const test::ScratchPrefix prefix;
        std::string output;
        try {
            if (RunInSandbox(one.setup, prefix.path(), {"true"}, output) != 0)
                GTEST_SKIP() << "cannot make a bubblewrap sandbox here: " << output;
        } catch (const std::runtime_error &error) {
            GTEST_SKIP() << "bubblewrap (bwrap) is not installed: " << error.what();
        }
        if (one.wine_runs)
            prefix.startWineserver();
        const int status = RunInSandbox(
            one.setup, prefix.path(), {SaveOnceProgram(), "server", "sandbox.example.org"}, output);
        // As the game ends: the server writes back the registry it holds.
        if (one.wine_runs)
            prefix.stopWineserver();
        const auto saved =
            LastValue(ReadFileValues(prefix.readUserReg()), kGameKey, u"NetServerName");
        if (one.refusal.empty()) {
            EXPECT_EQ(status, 0) << output;
            ASSERT_TRUE(saved);
            EXPECT_EQ(StringData(saved->data), u"sandbox.example.org");
        } else {
            EXPECT_EQ(status, 1);
            std::string expected = one.refusal;
            for (std::size_t at; (at = expected.find("{prefix}")) != std::string::npos;)
                expected.replace(at, 8, prefix.path().string());
            EXPECT_EQ(output, "Failed to set data for 'NetServerName': " + expected);
            EXPECT_FALSE(saved) << "the value was written while Wine could not be seen";
        }
        EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{});
    }
}

} // namespace
} // namespace furnelle::faults
