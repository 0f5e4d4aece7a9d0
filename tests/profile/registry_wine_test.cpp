// What only the Wine prefix backend does: refuse while Wine runs, refuse a registry file it cannot
// read, and say where the prefix should be when there is none. The behaviour both backends share
// is in save_commands_test.cpp.
#include "errors.h"
#include "prefix/locate.h"
#include "save_commands.h"
#include "scratch_prefix.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using furnelle::test::ScratchPrefix;

// gtest builds a new fixture for each test, so a registry file spoiled by one test is not the one
// the next test starts from.
class WinePrefixRegistry : public testing::Test {
protected:
    ScratchPrefix prefix;
};

TEST_F(WinePrefixRegistry, RefusesWhileWineRunsAndLeavesTheFileAlone)
{
    const std::string original = prefix.readUserReg();
    prefix.startWineserver();
    try {
        profile::SaveName(prefix.destination(), {true, false, false, false}, u"Jazz");
        ADD_FAILURE() << "saved while Wine was running";
    } catch (const profile::RegistryError &error) {
        EXPECT_EQ(std::string(error.what())
                      .rfind("Failed to set data for 'Name': Wine is running in " +
                                 prefix.path().string(),
                             0),
                  0u)
            << error.what();
        // Plain `wineserver -k` would end the server of ~/.wine, not this one.
        EXPECT_NE(std::string(error.what())
                      .find("WINEPREFIX=" + prefix.path().string() + " wineserver -k"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(prefix.readUserReg(), original);
    prefix.stopWineserver();
}

TEST_F(WinePrefixRegistry, ReportsAFileItCannotReadAndLeavesItAlone)
{
    const std::string cases[] = {
        "",
        "\xEF\xBB\xBFWINE REGISTRY Version 2\n",
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n",
        prefix.readUserReg() + "\n[Software\\\\Broken] 1\n\"Half\"=\"no end\n",
        prefix.readUserReg().substr(0, prefix.readUserReg().size() / 2) + "\n\"Cut\"=hex:0",
    };
    for (const std::string &text : cases) {
        prefix.writeUserReg(text);
        try {
            profile::SaveServer(prefix.destination(), u"example.org");
            ADD_FAILURE() << "edited a file it cannot read";
        } catch (const profile::RegistryError &error) {
            EXPECT_NE(std::string(error.what())
                          .find("is not a registry file this program can edit "
                                "safely"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(prefix.readUserReg(), text);
    }
}

// A prefix that is not there is refused before any save starts, and the save given one anyway
// creates nothing.
TEST(SaveCommandsWithoutPrefix, SayWhereThePrefixShouldBeAndCreateNothing)
{
    ScratchPrefix scratch;
    const auto missing = scratch.path() / "nowhere";
    setenv("WINEPREFIX", missing.c_str(), 1);
    try {
        profile::prefix::Locate();
        ADD_FAILURE() << "found a prefix that is not there";
    } catch (const profile::RegistryError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "there is no Wine prefix at " + missing.string() +
                      " (run the game, or winecfg, in it once to make it)");
    }
    EXPECT_THROW(profile::SaveServer({missing, geteuid()}, u"example.org"), profile::RegistryError);
    EXPECT_FALSE(std::filesystem::exists(missing));

    const auto empty = scratch.path() / "empty";
    std::filesystem::create_directory(empty);
    setenv("WINEPREFIX", empty.c_str(), 1);
    EXPECT_THROW(profile::prefix::Locate(), profile::RegistryError);
    EXPECT_THROW(profile::SaveName({empty, geteuid()}, {true, false, false, false}, u"Jazz"),
                 profile::RegistryError);
    EXPECT_TRUE(std::filesystem::is_empty(empty));
}

// A destination that names no prefix is refused, even where the working folder holds a user.reg.
TEST_F(WinePrefixRegistry, ADestinationWithoutAPrefixIsRefused)
{
    const std::string original = prefix.readUserReg();
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(prefix.path());
    EXPECT_THROW(profile::SaveServer(profile::Destination{}, u"example.org"),
                 profile::RegistryError);
    EXPECT_THROW(profile::SaveServer({".", geteuid()}, u"example.org"), profile::RegistryError);
    std::filesystem::current_path(was);
    EXPECT_EQ(prefix.readUserReg(), original);
}

} // namespace
