// A wineserver that writes user.reg on its way out while a save is under way: reading it, or in
// the instant before the new file goes in. What Wine wrote must never be lost: the save starts
// over from Wine's file, so both Wine's setting and the saved value are there at the end.
//
// The slow moments are made real with strace, which holds the save's read of user.reg (or its
// rename) for a few seconds while a real wineserver exits and saves.
#include "fault_support.h"
#include "process.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace furnelle::faults {
namespace {

const std::string kExitKey = "HKCU\\Software\\Furnelle Exit";
const std::string kExitKeyPrinted = "HKEY_CURRENT_USER\\Software\\Furnelle Exit";
constexpr auto kHold = std::chrono::seconds(4);

// A setting that a running wineserver holds in memory and writes only as it exits.
void SetInWine(const std::string &data)
{
    ASSERT_EQ(test::RunProcess({"wine", "reg", "add", kExitKey, "/v", "Saved", "/d", data, "/f"}),
              0);
}

// Waits until strace has logged `what` for the save, which it does as the call returns: the
// held call comes right after.
void WaitForTrace(const fs::path &trace, const std::string &what)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(trace) || test::ReadFile(trace).find(what) == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the save never got to " << what;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct Moment {
    const char *name;
    std::vector<std::string> trace; // what strace follows, and holds the first time
    std::string held;               // what strace has logged once the call is held
    bool wine_runs_at_start;
};

TEST(WineExits, ItsLastSaveDuringASaveIsKept)
{
    const Moment moments[] = {
        // The player presses Save as the game closes: the server is still up as the save starts
        // reading, and gone, its file written, by the time the save checks for it.
        {"while user.reg is read",
         {"-P", "{user.reg}", "-e", "trace=openat,read", "-e", "inject=read:{hold}"},
         "openat(",
         true},
        // A wineserver that starts and stops between the save's last look for Wine and its
        // rename: as close as Wine can come to the moment the new file goes in. strace logs a
        // call as it enters it, so the rename is held once it is in the log.
        {"just before the new file goes in",
         {"-e", "trace=rename,renameat,renameat2", "-e", "inject=rename,renameat,renameat2:{hold}"},
         "rename",
         false},
    };
    for (const Moment &moment : moments) {
        SCOPED_TRACE(moment.name);
        test::ScratchPrefix prefix;
        if (moment.wine_runs_at_start) {
            prefix.startWineserver();
            SetInWine("on exit");
        }
        const fs::path trace = prefix.path() / "strace.log";
        const fs::path output = prefix.path() / "save.log";
        const std::string hold =
            "delay_enter=" + std::to_string(std::chrono::microseconds(kHold).count()) + ":when=1";
        // Built with AddressSanitizer, the save would stop at the start of its leak check, which
        // cannot run under ptrace; its other checks still run.
        const char *asan = std::getenv("ASAN_OPTIONS");
        const std::string without_leak_check =
            "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
        std::vector<std::string> argv = {"env", without_leak_check};
        argv.insert(argv.end(), {"strace", "-f", "-qq", "-o", trace.string()});
        for (std::string arg : moment.trace) {
            if (arg == "{user.reg}")
                arg = prefix.userReg().string();
            if (const std::size_t at = arg.find("{hold}"); at != std::string::npos)
                arg.replace(at, 6, hold);
            argv.push_back(arg);
        }
        argv.insert(argv.end(), {SaveOnceProgram(), "name", "0", "mine"});
        const pid_t save = Spawn(argv, {output.string()});
        WaitForTrace(trace, moment.held);
        if (!moment.wine_runs_at_start) {
            prefix.startWineserver();
            SetInWine("on exit");
        }
        prefix.stopWineserver(); // it writes user.reg as it stops
        ASSERT_NE(prefix.readUserReg().find("Furnelle Exit"), std::string::npos)
            << "Wine did not save before the save went on";
        const int status = WaitFor(save);
        ASSERT_EQ(status, 0) << test::ReadFile(output);

        const RegKeys keys = prefix.exportKey("HKCU\\Software");
        EXPECT_EQ(DataOf(keys, kExitKeyPrinted, "Saved"), ExportedString("on exit"))
            << "the save wrote over what Wine saved on exit";
        EXPECT_EQ(DataOf(keys, PlayerKey(0), "Name"), ExportedString("mine"));
        EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{});
    }
}

} // namespace
} // namespace furnelle::faults
