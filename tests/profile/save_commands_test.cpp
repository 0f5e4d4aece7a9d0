// The save commands against a real Wine prefix, read back by Wine's own reg.exe.
#include "errors.h"
#include "save_commands.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using furnelle::test::RegExportString;
using furnelle::test::RegKeys;
using furnelle::test::ScratchPrefix;

const std::string kEpic = "HKEY_CURRENT_USER\\Software\\Epic MegaGames";
const std::string kVersion = kEpic + "\\Jazz Jackrabbit 2 Special Edition\\1.24";
const std::string kGame = kEpic + "\\Game";

std::string Player(int n)
{
    return kVersion + "\\Player" + std::to_string(n);
}

class SaveCommands : public testing::Test {
protected:
    RegKeys ExportEpic() const { return prefix.exportKey("HKCU\\Software\\Epic MegaGames"); }

    ScratchPrefix prefix;
};

TEST_F(SaveCommands, FurWritesTheFourBytesForTheCheckedPlayerAndNothingElse)
{
    const RegKeys before = prefix.exportKey("HKCU");

    profile::SaveFur({false, true, false, false}, {"12", "34", "56", "78"});

    RegKeys after = prefix.exportKey("HKCU");
    const RegKeys expected_new = {
        {kEpic, {}},
        {kEpic + "\\Jazz Jackrabbit 2 Special Edition", {}},
        {kVersion, {}},
        {Player(1), {{"Color", "hex:0c,22,38,4e"}}},
    };
    for (const auto &[key, values] : expected_new) {
        EXPECT_EQ(after[key], values) << key;
        after.erase(key);
    }
    EXPECT_EQ(after, before) << "a key outside the player's was changed";
}

TEST_F(SaveCommands, FurBytesAreTheLowEightBitsOfEachBox)
{
    profile::SaveFur({true, false, false, false}, {"0", "0", "0", "0"});
    profile::SaveFur({false, false, true, false}, {"256", "-1", "300", "95"});
    profile::SaveFur({false, false, false, true}, {" 7", "$10", "-2147483648", "2147483647"});

    const RegKeys keys = ExportEpic();
    EXPECT_EQ(keys.at(Player(0)).at("Color"), "hex:00,00,00,00");
    EXPECT_EQ(keys.at(Player(2)).at("Color"), "hex:00,ff,2c,5f");
    EXPECT_EQ(keys.at(Player(3)).at("Color"), "hex:07,10,00,ff");
}

TEST_F(SaveCommands, BadFurBoxWritesNothingAndCreatesNoKey)
{
    const std::string original = prefix.readUserReg();
    const struct {
        std::array<std::string, 4> boxes;
        std::string message;
    } cases[] = {
        {{"x", "1", "2", "3"}, "'x' is not a valid integer value"},
        {{"1", "2", "", "3"}, "'' is not a valid integer value"},
        {{"1", "2", "3", "2147483648"}, "'2147483648' is not a valid integer value"},
        {{"12abc", "2", "3", "4"}, "'12abc' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        try {
            profile::SaveFur({false, true, false, false}, c.boxes);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const profile::ConversionError &error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_EQ(prefix.readUserReg(), original) << c.message;
    }
}

TEST_F(SaveCommands, NamesAreStoredExactlyAsTyped)
{
    const std::string names[] = {
        "KEL||VOR ||ZU",
        "say \"hi\" C:\\path\\ |end\\",
        "",
        "J\xC3\xA4zz \xE2\x9C\x93 \xF0\x9F\x90\x87 \\x41 \\\\x00e9\xC3\xA9"
        "0",
    };
    for (int player = 0; player < 4; ++player) {
        std::array<bool, 4> checks{};
        checks[static_cast<std::size_t>(player)] = true;
        profile::SaveName(checks, names[player]);
    }

    const RegKeys keys = ExportEpic();
    for (int player = 0; player < 4; ++player) {
        const std::string &data = keys.at(Player(player)).at("Name");
        EXPECT_EQ(RegExportString(data), names[player]) << data;
    }
}

TEST_F(SaveCommands, NameReplacesAValueOfAnotherTypeAndKeepsItsNeighbours)
{
    prefix.writeUserReg(prefix.readUserReg() +
                        "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                        "Edition\\\\1.24\\\\Player0] 1700000000\n"
                        "#time=1da1b2c3d4e5f60\n"
                        "\"Color\"=hex:01,02,03,04\n"
                        "\"name\"=dword:00000005\n"
                        "\"Other\"=str(2):\"%keep%\"\n");

    profile::SaveName({true, false, false, false}, "Jazz");

    const auto values = ExportEpic().at(Player(0));
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"Color", "hex:01,02,03,04"},
                                                          {"name", "\"Jazz\""},
                                                          {"Other", "hex(2):25,00,6b,00,65,00,65,"
                                                                    "00,70,00,25,00,00,00"}}));
}

TEST_F(SaveCommands, ServerGoesToTheGameKeyWhateverThePlayer)
{
    profile::SaveServer("example.org");
    profile::SaveServer("example.org");
    EXPECT_EQ(ExportEpic(),
              (RegKeys{{kEpic, {}}, {kGame, {{"NetServerName", "\"example.org\""}}}}));

    profile::SaveServer("");
    EXPECT_EQ(ExportEpic().at(kGame).at("NetServerName"), "\"\"");
}

TEST_F(SaveCommands, RefusesWhileWineRunsAndLeavesTheFileAlone)
{
    const std::string original = prefix.readUserReg();
    prefix.startWineserver();
    try {
        profile::SaveName({true, false, false, false}, "Jazz");
        ADD_FAILURE() << "saved while Wine was running";
    } catch (const profile::RegistryError &error) {
        EXPECT_EQ(std::string(error.what())
                      .rfind("Failed to set data for 'Name': Wine is running in " +
                                 prefix.path().string(),
                             0),
                  0u)
            << error.what();
    }
    EXPECT_EQ(prefix.readUserReg(), original);
    prefix.stopWineserver();
}

TEST_F(SaveCommands, ReportsAFileItCannotReadAndLeavesItAlone)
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
            profile::SaveServer("example.org");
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

TEST(SaveCommandsWithoutPrefix, SayWhereThePrefixShouldBeAndCreateNothing)
{
    ScratchPrefix scratch;
    const auto missing = scratch.path() / "nowhere";
    setenv("WINEPREFIX", missing.c_str(), 1);
    try {
        profile::SaveServer("example.org");
        ADD_FAILURE() << "saved without a prefix";
    } catch (const profile::RegistryError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "Failed to set data for 'NetServerName': there is no Wine "
                  "prefix at " +
                      missing.string() + " (run the game, or winecfg, in it once to make it)");
    }
    EXPECT_FALSE(std::filesystem::exists(missing));

    const auto empty = scratch.path() / "empty";
    std::filesystem::create_directory(empty);
    setenv("WINEPREFIX", empty.c_str(), 1);
    EXPECT_THROW(profile::SaveName({true, false, false, false}, "Jazz"), profile::RegistryError);
    EXPECT_TRUE(std::filesystem::is_empty(empty));
}

} // namespace
