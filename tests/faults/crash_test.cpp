// A save killed with SIGKILL at any moment leaves user.reg as it was or as the save meant it,
// never anything in between, and Wine still loads it.
#include "fault_support.h"
#include "scratch_prefix.h"
#include "user_reg_reader.h"
#include "utf16.h"
#include "wine/user_reg_edit.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

namespace furnelle::faults {
namespace {

using test::ScratchPrefix;

int FigureFromEnvironment(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// Where the first two files differ, for a message that does not print megabytes.
std::string FirstDifference(const std::string &a, const std::string &b)
{
    const auto [at, unused] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const std::size_t offset = static_cast<std::size_t>(at - a.begin());
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(offset) + ": \"" + a.substr(offset, 60) +
           "\" vs \"" + b.substr(std::min(offset, b.size()), 60) + "\"";
}

struct Started {
    pid_t pid;
    std::chrono::steady_clock::time_point at; // when the child was about to save
};

// Starts one save and returns once the child is about to call the Registry.
Started StartSave(const std::string &name)
{
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid =
        Spawn({SaveOnceProgram(), "--ready", "name", "0", name}, {"/dev/null", ready[1]});
    close(ready[1]);
    char byte = 0;
    const bool signalled = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!signalled)
        throw std::runtime_error("the save helper did not start");
    return {pid, std::chrono::steady_clock::now()};
}

TEST(Crash, AKillAtAnyMomentLeavesTheOldFileOrTheNewOne)
{
    const int kills = FigureFromEnvironment("FURNELLE_FAULT_KILLS", 1000);
    const int wine_every = 100;
    ScratchPrefix prefix;
    const std::string base = prefix.readUserReg() +
                             "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                             "Edition\\\\1.24\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n"
                             "\"Color\"=hex:01,02,03,04\n\"Name\"=\"start\"\n";
    WriteFile(prefix.userReg(), LargeUserReg(base, 4 << 20));
    const std::size_t size = prefix.readUserReg().size();

    // How long a save takes once the helper is ready, so that the kills spread over all of it.
    std::chrono::microseconds longest{0};
    for (int i = 0; i < 5; ++i) {
        const Started save = StartSave("calibration " + std::to_string(i));
        ASSERT_EQ(WaitFor(save.pid), 0);
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - save.at));
    }

    std::mt19937 random(20261222);
    std::uniform_int_distribution<long> delay(0, longest.count() * 5 / 4);
    int kept_old = 0, became_new = 0, finished = 0, wine_loads = 0;
    std::string expected_name = "calibration 4";
    for (int i = 1; i <= kills; ++i) {
        const std::string before = prefix.readUserReg();
        const std::string name = "Kill " + std::to_string(i) + " \"|\\x41\" \xE2\x9C\x93";
        const Started save = StartSave(name);
        std::this_thread::sleep_until(save.at + std::chrono::microseconds(delay(random)));
        kill(save.pid, SIGKILL);
        if (WaitFor(save.pid) == 0)
            ++finished;

        const std::string after = prefix.readUserReg();
        if (after == before) {
            ++kept_old;
        } else {
            // The new file is exactly the edit of the old one, at the time the save chose.
            const auto time = KeyTime(ReadFileValues(after), kPlayer0);
            ASSERT_TRUE(time) << "kill " << i << ": the player's key lost its time";
            const std::string edited = profile::wine::WithValueSet(
                before, {kPlayer0, u"Name", profile::Utf8ToUtf16(name), *time}, "win64");
            ASSERT_TRUE(after == edited)
                << "kill " << i << " left a file that is neither the old nor the new one: "
                << FirstDifference(edited, after);
            ++became_new;
            expected_name = name;
        }

        if (i % wine_every == 0 || i == kills) {
            const RegKeys keys = prefix.exportKey("HKCU\\Software\\Epic MegaGames");
            ASSERT_TRUE(keys.contains(PlayerKey(0)))
                << "Wine did not load the file after kill " << i;
            EXPECT_EQ(test::RegExportString(keys.at(PlayerKey(0)).at("Name")), expected_name);
            ++wine_loads;
        }
    }

    const std::vector<std::string> orphans = Leftovers(prefix.path());
    std::cout << "[ figures  ] " << kills << " kills of a save of a " << size
              << "-byte user.reg (delays 0 to " << longest.count() * 5 / 4 << " us): " << kept_old
              << " left the old file, " << became_new << " the new one (" << finished
              << " saves had finished), 0 anything else; Wine loaded it each of the " << wine_loads
              << " times it was started; " << orphans.size()
              << " temporary files left by killed saves\n";
    // Every kill that the loop survived left one of the two files; what this run proves rests on
    // the kills landing on both sides of the replacement and on saves that had not finished.
    EXPECT_GT(kept_old, 0) << "no kill came before the replacement";
    EXPECT_GT(became_new, 0) << "no kill came after the replacement";
    EXPECT_LT(finished, kills) << "every kill came after its save had finished";
    EXPECT_GT(finished, 0) << "the delays never reached the end of a save";

    // Those orphans go with the next save once they are old enough to belong to no live save.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    for (const std::string &orphan : orphans)
        fs::last_write_time(prefix.path() / orphan, old);
    ASSERT_EQ(RunSaveOnce({"name", "0", "tidy"}), 0);
    EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{});
}

// The same, deterministic: a kill at each system call of the save in turn, as it enters the call
// (strace's inject), the save in a container of its own (OwnContainer), where it makes
// the same calls each time. The random kills above reach what this walk does not: a kill in the
// middle of a call (a write of megabytes, an fsync), and during the check of a large file on
// several threads, whose calls are not one sequence to walk.
TEST(Crash, AKillAtEachSystemCallLeavesTheOldFileOrTheNewOne)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for bubblewrap to mount a root of its own";
    const ContainerRoot container;
    const fs::path &root = container.root();
    const fs::path prefix = container.prefix();
    WriteFile(prefix / "user.reg",
              LargeUserReg(ReadFile(prefix / "user.reg") +
                               "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                               "Edition\\\\1.24\\\\Player0] 1700000000\n"
                               "#time=1da1b2c3d4e5f60\n\"Name\"=\"start\"\n",
                           256 << 10));
    const auto save = [&](const std::string &name, const std::string &inject) {
        std::vector<std::string> argv = OwnContainer(root);
        for (const std::string &arg :
             UnderStrace({"env", "WINEPREFIX=/prefix", SaveOnceProgram(), "name", "0", name},
                         inject, "/strace.log"))
            argv.push_back(arg);
        return argv;
    };
    const std::vector<SystemCall> calls =
        SystemCallsOf(save("reference", ""), "/prefix", root / "strace.log");
    int kept_old = 0, became_new = 0, finished = 0;
    std::string expected_name = "reference";
    for (std::size_t i = 0; i < calls.size(); i += WalkEvery()) {
        const SystemCall &call = calls[i];
        const std::string before = ReadFile(prefix / "user.reg");
        const std::string name = "Kill " + std::to_string(i + 1);
        const int status = WaitFor(Spawn(save(
            name, "inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.nth))));
        if (status == 0)
            ++finished;
        const std::string after = ReadFile(prefix / "user.reg");
        if (after == before) {
            ++kept_old;
        } else {
            const auto time = KeyTime(ReadFileValues(after), kPlayer0);
            ASSERT_TRUE(time) << "at " << call.line << ": the player's key lost its time";
            const std::string edited = profile::wine::WithValueSet(
                before, {kPlayer0, u"Name", profile::Utf8ToUtf16(name), *time}, "win64");
            ASSERT_TRUE(after == edited) << "a kill at " << call.line
                                         << " left a file that is neither the old nor the new one: "
                                         << FirstDifference(edited, after);
            ++became_new;
            expected_name = name;
        }
    }
    const auto value = test::ExportValue(prefix,
                                         "HKCU\\Software\\Epic MegaGames\\Jazz "
                                         "Jackrabbit 2 Special Edition\\1.24\\Player0",
                                         "Name");
    ASSERT_TRUE(value) << "Wine did not load the file after the walk";
    EXPECT_EQ(test::RegExportString(*value), expected_name);
    std::cout << "[ figures  ] a kill at "
              << (WalkEvery() > 1 ? "every " + std::to_string(WalkEvery()) + "th of " : "each of ")
              << calls.size() << " system calls of a save of a "
              << ReadFile(prefix / "user.reg").size() << "-byte user.reg: " << kept_old
              << " left the old file, " << became_new << " the new one (" << finished
              << " saves had finished), 0 anything else; " << Leftovers(prefix).size()
              << " temporary files left by killed saves\n";
    EXPECT_GT(kept_old, 0);
    EXPECT_GT(became_new, 0);
}

TEST(Crash, OnlyOldTemporaryFilesOfUserRegAreRemoved)
{
    ScratchPrefix prefix;
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    const struct {
        const char *name;
        bool old;
        bool removed;
    } files[] = {
        {".user.reg.furnelle-Ab12Cd.tmp", true, true},
        {".user.reg.furnelle-zZ9yY8.tmp", false, false}, // may belong to a save in progress
        {".user.reg.furnelle-short.tmp", true, false},   // not a name the Registry makes
        {".user.reg.furnelle-Ab12Cd.tmp.bak", true, false},
        {".system.reg.furnelle-Ab12Cd.tmp", true, false},
        // A player's own copies, whatever they look like.
        {"user.reg.furnelle-backup", true, false},
        {"user.reg.furnelle-Ab12Cd", true, false},
        {"user.reg.bak", true, false},
    };
    for (const auto &file : files) {
        WriteFile(prefix.path() / file.name, "keep");
        if (file.old)
            fs::last_write_time(prefix.path() / file.name, old);
    }
    // Of the Registry's form, but not a file it made alone: a directory, and a second link.
    fs::create_directory(prefix.path() / ".user.reg.furnelle-Dir123.tmp");
    fs::last_write_time(prefix.path() / ".user.reg.furnelle-Dir123.tmp", old);
    WriteFile(prefix.path() / "mine.reg", "keep");
    fs::create_hard_link(prefix.path() / "mine.reg",
                         prefix.path() / ".user.reg.furnelle-Lnk123.tmp");
    fs::last_write_time(prefix.path() / "mine.reg", old);

    ASSERT_EQ(RunSaveOnce({"server", "example.org"}), 0);

    for (const auto &file : files)
        EXPECT_EQ(fs::exists(prefix.path() / file.name), !file.removed) << file.name;
    EXPECT_TRUE(fs::is_directory(prefix.path() / ".user.reg.furnelle-Dir123.tmp"));
    EXPECT_TRUE(fs::exists(prefix.path() / ".user.reg.furnelle-Lnk123.tmp"));
}

} // namespace
} // namespace furnelle::faults
