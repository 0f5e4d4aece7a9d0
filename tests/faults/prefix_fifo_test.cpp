// Files of the prefix other than user.reg that a save reads, made FIFOs: opened as files are,
// each would hold the save, and the window with it, until a writer came. The save must refuse
// at once, naming the file, and leave nothing behind.
#include "fault_support.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace furnelle::faults {
namespace {

TEST(PrefixFifo, IsRefusedAtOnceAndChangesNoByte)
{
    for (const char *name : {"system.reg", "wineserver"}) {
        SCOPED_TRACE(name);
        test::ScratchPrefix prefix;
        const fs::path fifo = prefix.path() / name;
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        const std::string before = prefix.readUserReg();

        const fs::path log = prefix.path() / "save.log";
        // A save that hangs fails here rather than holding up the whole suite.
        const int status = WaitFor(Spawn(
            {"timeout", "60", SaveOnceProgram(), "server", "fifo.example.org"}, {log.string()}));
        std::string message = test::ReadFile(log);
        if (message.ends_with('\n'))
            message.pop_back();
        EXPECT_EQ(status, 1) << "124 is a save that hung";
        EXPECT_EQ(message, "Failed to set data for 'NetServerName': " + fifo.string() +
                               " is not a regular file");
        EXPECT_TRUE(prefix.readUserReg() == before) << "user.reg changed";
        EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{});
        fs::remove(fifo);
    }
}

} // namespace
} // namespace furnelle::faults
