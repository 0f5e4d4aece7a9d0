// A wineserver whose server folder was removed under it, as a /tmp cleaner or an age rule of
// tmpfiles does: its lock file is gone, but it still holds the registry and writes it back over
// user.reg as it exits. The save must see it and refuse.
#include "fault_support.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

namespace furnelle::faults {
namespace {

// The first line of a file under /proc/PID, or empty once the process is gone.
std::string ProcLine(const fs::path &proc_dir, const char *name)
{
    std::ifstream file(proc_dir / name);
    std::string line;
    std::getline(file, line);
    return line;
}

struct Server {
    pid_t pid = -1;
    fs::path folder;
};

// The wineserver working in the prefix's server folder (server-DEV-INO), wherever that is.
Server FindServer(const fs::path &prefix)
{
    struct stat info {};
    if (stat(prefix.c_str(), &info) != 0)
        return {};
    char name[64];
    std::snprintf(name, sizeof name, "/server-%lx-%lx", static_cast<unsigned long>(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    for (const fs::directory_entry &entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        std::error_code error;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
        if (pid.find_first_not_of("0123456789") == std::string::npos && !error &&
            cwd.string().ends_with(name) &&
            ProcLine(entry.path(), "comm").starts_with("wineserver"))
            return {static_cast<pid_t>(std::stoi(pid)), cwd};
    }
    return {};
}

// Not yet exited: a process that is not our child may stay a zombie for a while.
bool Running(pid_t pid)
{
    const std::string stat = ProcLine("/proc/" + std::to_string(pid), "stat");
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && stat.size() > name_end + 2 && stat[name_end + 2] != 'Z';
}

TEST(WineRuns, WithItsServerFolderRemovedIsSeen)
{
    test::ScratchPrefix prefix;
    prefix.startWineserver();
    // The server goes on starting in the background after `wineserver -p` returns.
    Server server;
    for (int i = 0; i < 500 && server.pid < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server = FindServer(prefix.path());
    }
    ASSERT_GT(server.pid, 0) << "the wineserver started for the prefix is not to be found";
    fs::remove_all(server.folder);

    std::string message;
    EXPECT_EQ(RunSaveOnce({"server", "seen.example.org"}, &message), 1);
    EXPECT_NE(message.find("Wine is running in " + prefix.path().string()), std::string::npos)
        << message;

    // Without its folder `wineserver -k` cannot reach it; it saves the registry as it exits.
    ASSERT_EQ(kill(server.pid, SIGTERM), 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Running(server.pid)) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the wineserver does not exit";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(prefix.value("HKCU\\Software\\Epic MegaGames\\Game", "NetServerName"), std::nullopt)
        << "the value was written while Wine ran";
}

} // namespace
} // namespace furnelle::faults
