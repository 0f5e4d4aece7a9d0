// A wineserver that starts around a save, before it, during it or just after: the save either
// lands and survives the server, or says that Wine is running and changes nothing.
#include "fault_support.h"
#include "process.h"
#include "scratch_prefix.h"
#include "user_reg_reader.h"
#include "utf16.h"
#include "wine/wineserver.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

namespace furnelle::faults {
namespace {

std::u16string SavedName(const test::ScratchPrefix &prefix)
{
    const auto value = LastValue(ReadFileValues(prefix.readUserReg()), kPlayer0, u"Name");
    return value ? StringData(value->data).value_or(u"(not a string)") : u"(none)";
}

// How long a wineserver takes from its start to holding its lock, which is the moment a save
// can see it.
std::chrono::microseconds ServerStartLatency(const fs::path &prefix)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t server = Spawn({"wineserver", "-p"});
    while (!profile::wine::WineserverRunning(prefix))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    WaitFor(server);
    test::RunProcess({"wineserver", "-k"});
    test::RunProcess({"wineserver", "-w"});
    return latency;
}

TEST(WineStarts, AroundTheSaveIsReportedAndLosesNothing)
{
    const char *figure = std::getenv("FURNELLE_FAULT_RACES");
    const int races = figure && *figure ? std::atoi(figure) : 40;
    test::ScratchPrefix prefix;
    WriteFile(prefix.userReg(), LargeUserReg(prefix.readUserReg(), 2 << 20));

    std::chrono::microseconds save_time{0}, latency{0};
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunSaveOnce({"name", "0", "calibration"}), 0);
        save_time = std::max(save_time, std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - start));
        latency = std::max(latency, ServerStartLatency(prefix.path()));
    }

    std::mt19937 random(7);
    // When the server takes its lock, from the moment the save starts; negative is before.
    std::uniform_int_distribution<long> moment(-save_time.count() / 4, save_time.count() * 5 / 4);
    int saved = 0, refused = 0, warned = 0;
    for (int i = 1; i <= races; ++i) {
        const std::u16string old_name = SavedName(prefix);
        const std::string name = "race " + std::to_string(i);
        const fs::path output = prefix.path() / "race.log";
        int channel[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
        const pid_t save = Spawn({SaveOnceProgram(), "--ready", "--go", "name", "0", name},
                                 {output.string(), channel[1]});
        close(channel[1]);
        char byte = 0;
        ASSERT_EQ(read(channel[0], &byte, 1), 1);

        const auto start_server = moment(random) - latency.count();
        pid_t server = -1;
        if (start_server < 0) {
            server = Spawn({"wineserver", "-p"});
            std::this_thread::sleep_for(std::chrono::microseconds(-start_server));
            ASSERT_EQ(write(channel[0], "G", 1), 1);
        } else {
            ASSERT_EQ(write(channel[0], "G", 1), 1);
            std::this_thread::sleep_for(std::chrono::microseconds(start_server));
            server = Spawn({"wineserver", "-p"});
        }
        close(channel[0]);
        const int status = WaitFor(save);
        WaitFor(server);
        // The server saves the registry it loaded as it stops; only then is the outcome final.
        test::RunProcess({"wineserver", "-k"});
        test::RunProcess({"wineserver", "-w"});
        const std::string message = test::ReadFile(output);
        const std::u16string now = SavedName(prefix);

        if (status == 0) {
            ++saved;
            EXPECT_EQ(now, profile::Utf8ToUtf16(name)) << "race " << i << ": a save was lost";
        } else if (message.find("Wine started in " + prefix.path().string() +
                                " just as the value was saved and may undo it") !=
                   std::string::npos) {
            ++warned; // the user is told to save again; either value may be there
            EXPECT_TRUE(now == old_name || now == profile::Utf8ToUtf16(name)) << "race " << i;
        } else {
            ++refused;
            EXPECT_NE(message.find("Wine is running in " + prefix.path().string()),
                      std::string::npos)
                << "race " << i << ": " << message;
            EXPECT_EQ(now, old_name) << "race " << i;
        }
    }
    std::cout << "[ figures  ] " << races << " wineservers taking their lock from "
              << save_time.count() / 4 << " us before to " << save_time.count() * 5 / 4
              << " us after a save started (a save takes up to " << save_time.count()
              << " us, a server " << latency.count() << " us to lock): " << saved
              << " saves landed and survived the server, " << refused
              << " were refused as Wine was running, " << warned
              << " were reported as possibly undone; none lost silently\n";
    EXPECT_EQ(saved + refused + warned, races);
}

// The same, deterministic: a wineserver started after each system call of the save in turn. The
// save runs in a container of its own (OwnContainer), where it makes the same calls each time, and
// strace stops it as it enters the call (inject with SIGSTOP, which stops it as the call
// returns); the server is started there and up before the save goes on. The random races above
// reach what this walk does not: a server half started as the save looks, its lock not yet
// taken or its registry not yet loaded.
TEST(WineStarts, AfterEachSystemCallOfTheSaveIsReportedAndLosesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, for bubblewrap to mount a root of its own";
    const ContainerRoot container;
    const fs::path &root = container.root();
    const fs::path prefix = container.prefix();
    const std::vector<std::string> environment = {"env", "HOME=/prefix", "WINEPREFIX=/prefix",
                                                  "WINEDEBUG=-all"};
    const auto in_container = [&](std::vector<std::string> command) {
        std::vector<std::string> argv = OwnContainer(root);
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    };
    const auto save = [&](const std::string &name, const std::string &inject) {
        std::vector<std::string> command = environment;
        command.insert(command.end(), {SaveOnceProgram(), "name", "0", name});
        return UnderStrace(command, inject, "/strace.log");
    };
    const std::vector<SystemCall> calls =
        SystemCallsOf(in_container(save("reference", "")), "/prefix", root / "strace.log");

    // In the container: the save, stopped at its call (not at the stops of strace's own start,
    // which the log tells apart); once it is, a wineserver, which is up
    // when "wineserver -p" returns; the save goes on; the server stops and saves its registry.
    // The save is stopped once strace logs the stop itself: at the "--- SIGSTOP" line before it
    // the save is held by strace too, but a SIGCONT sent then comes before the stop, and the save
    // stays stopped for good.
    const std::string script =
        "\"$@\" >/save.log 2>&1 & tracer=$!\n"
        "while :; do\n"
        "  save=$(cat /proc/$tracer/task/$tracer/children 2>/dev/null); save=${save%% *}\n"
        "  state=$(cut -d' ' -f3 /proc/${save:-none}/stat 2>/dev/null)\n"
        "  kill -0 $tracer 2>/dev/null || break\n"
        "  { [ \"$state\" = t ] || [ \"$state\" = T ]; } && grep -q 'stopped by SIGSTOP' "
        "/strace.log && break\n"
        "done\n"
        "wineserver -p\n"
        "[ -n \"$save\" ] && kill -CONT $save\n"
        "wait $tracer; echo $? >/status\n"
        "wineserver -k; wineserver -w\n";
    int saved = 0, refused = 0, warned = 0;
    for (std::size_t i = 0; i < calls.size(); i += WalkEvery()) {
        const SystemCall &call = calls[i];
        const auto old_value =
            LastValue(ReadFileValues(ReadFile(prefix / "user.reg")), kPlayer0, u"Name");
        const std::u16string old_name =
            old_value ? StringData(old_value->data).value_or(u"") : u"(none)";
        const std::string name = "step " + std::to_string(i + 1);
        std::vector<std::string> command = environment;
        command.insert(command.end(), {"sh", "-c", script, "sh"});
        for (const std::string &arg :
             save(name, "inject=" + call.name + ":signal=SIGSTOP:when=" + std::to_string(call.nth)))
            command.push_back(arg);
        ASSERT_EQ(WaitFor(Spawn(in_container(command))), 0) << call.line;
        const int status = std::atoi(ReadFile(root / "status").c_str());
        const std::string message = ReadFile(root / "save.log");
        const auto now_value =
            LastValue(ReadFileValues(ReadFile(prefix / "user.reg")), kPlayer0, u"Name");
        const std::u16string now =
            now_value ? StringData(now_value->data).value_or(u"") : u"(none)";
        if (status == 0) {
            ++saved;
            EXPECT_EQ(now, profile::Utf8ToUtf16(name)) << "a save was lost: " << call.line;
        } else if (message.find("Wine started in /prefix just as the value was saved and may "
                                "undo it") != std::string::npos) {
            ++warned;
            EXPECT_TRUE(now == old_name || now == profile::Utf8ToUtf16(name)) << call.line;
        } else {
            ++refused;
            EXPECT_NE(message.find("Wine is running in /prefix"), std::string::npos)
                << call.line << ": " << message;
            EXPECT_EQ(now, old_name) << call.line;
        }
    }
    std::cout << "[ figures  ] a wineserver started after "
              << (WalkEvery() > 1 ? "every " + std::to_string(WalkEvery()) + "th of " : "each of ")
              << calls.size() << " system calls of a save: " << saved
              << " saves landed and survived the server, " << refused
              << " were refused as Wine was running, " << warned
              << " were reported as possibly undone; none lost silently\n";
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace furnelle::faults
