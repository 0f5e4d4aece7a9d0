// A file size limit (ulimit -f) below what the save writes. The kernel raises SIGXFSZ at the
// limit, which kills a program that leaves it at its default, as the program does: the save must
// still end with the "cannot write" error and every byte of user.reg kept, its links too.
#include "fault_support.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <csignal>

namespace furnelle::faults {
namespace {

TEST(FileSizeLimit, WithSigxfszAtItsDefaultIsReportedAndChangesNoByte)
{
    // Ignored signals stay ignored across exec, so the child is given the default explicitly.
    std::signal(SIGXFSZ, SIG_DFL);
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "two links, rewritten in place" : "one link, replaced");
        test::ScratchPrefix prefix;
        // The game's key first, so that a save rewrites nearly all of the 1 MB; the limit is
        // below 1 MB whether sh counts in blocks of 512 bytes or 1024.
        prefix.writeUserReg(LargeUserReg(prefix.readUserReg() +
                                             "\n[Software\\\\Epic MegaGames\\\\Game] 1700000000\n"
                                             "#time=1da1b2c3d4e5f60\n\"NetServerName\"=\"old\"\n",
                                         1 << 20) +
                            "\n[Software\\\\Furnelle Last] 1700000000\n#time=1da1b2c3d4e5f60\n"
                            "\"Last\"=\"kept\"\n");
        const fs::path link = prefix.path() / "shared.reg";
        if (linked)
            fs::create_hard_link(prefix.userReg(), link);
        const std::string before = prefix.readUserReg();

        const fs::path log = prefix.path() / "save.log";
        const int status = WaitFor(Spawn({"sh", "-c", "ulimit -f 900 && exec \"$0\" \"$@\"",
                                          SaveOnceProgram(), "server", "limited.example.org"},
                                         {log.string()}));
        std::string message = test::ReadFile(log);
        if (message.ends_with('\n'))
            message.pop_back();
        EXPECT_EQ(status, 1) << "128 + " << SIGXFSZ << " is SIGXFSZ";
        EXPECT_EQ(message, "Failed to set data for 'NetServerName': cannot write " +
                               prefix.userReg().string() + ": File too large");
        EXPECT_TRUE(prefix.readUserReg() == before) << "user.reg changed";
        EXPECT_EQ(Leftovers(prefix.path()), std::vector<std::string>{});
        if (linked) {
            EXPECT_TRUE(fs::equivalent(prefix.userReg(), link));
        }

        // Wine reads the old value, and the last key of the file.
        const RegKeys keys = prefix.exportKey("HKCU\\Software");
        EXPECT_EQ(DataOf(keys, kGame, "NetServerName"), ExportedString("old"));
        EXPECT_EQ(DataOf(keys, "HKEY_CURRENT_USER\\Software\\Furnelle Last", "Last"),
                  ExportedString("kept"));
    }
}

} // namespace
} // namespace furnelle::faults
