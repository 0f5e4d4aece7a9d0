// Both backends, given the same saves, must leave the same values: the game cannot tell whether it
// was this program's Windows build or its Linux build that wrote them. The Windows build's saves
// run under Wine in their own prefix, and Wine's reg.exe is the judge of both.
#include "file_bytes.h"
#include "process.h"
#include "same_inputs.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace furnelle::test;

TEST(BothStores, LeaveTheSameValuesForTheSameInputs)
{
    const std::filesystem::path windows_saver = FURNELLE_WINDOWS_SAVER;
    if (windows_saver.empty())
        GTEST_SKIP() << "no Windows build to compare with: build the mingw preset and configure "
                        "this build with -DFURNELLE_WINDOWS_SAVER=<the mingw build>/tests/"
                        "profile/save_same_inputs.exe, as scripts/test.sh does";
    ASSERT_TRUE(std::filesystem::exists(windows_saver))
        << windows_saver << " is missing: build the mingw preset first";
    const std::string key = "HKCU\\Software\\Epic MegaGames";

    std::string from_linux;
    {
        ScratchPrefix prefix;
        SaveTheSameInputs(prefix.destination());
        from_linux = prefix.exportRaw(key);
    }
    std::string from_windows;
    {
        ScratchPrefix prefix;
        const auto log = prefix.path() / "saver.log";
        ASSERT_EQ(RunProcess({"wine", windows_saver.string()}, log.string()), 0) << ReadFile(log);
        RunProcess({"wineserver", "-w"});
        from_windows = prefix.exportRaw(key);
    }

    ASSERT_FALSE(from_linux.empty());
    // The parsed form first, for a readable difference; then every byte.
    EXPECT_EQ(ParseRegExport(from_windows), ParseRegExport(from_linux));
    EXPECT_EQ(from_windows, from_linux);
}

} // namespace
