// When the search cannot tell which prefix the game reads, the save refuses with the prefixes
// it found, each with its launcher, newest first, so that the window can let the player choose;
// the prefix chosen then takes that one save, and only while the choice lasts. Each home holds
// real prefixes, read back with Wine's own reader.
#include "chosen_prefix.h"
#include "errors.h"
#include "fake_home.h"
#include "file_bytes.h"
#include "save_commands.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using furnelle::test::FakeHome;

const std::string kGameSection = "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                                 "Edition\\\\1.24\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n"
                                 "\"Name\"=\"Jazz\"\n";

// A prefix at `where` that holds the game through its key, its user.reg last written that long
// ago.
fs::path AddGamePrefix(const FakeHome &home, const std::string &where, std::chrono::minutes age)
{
    const fs::path prefix = home.addPrefix(where);
    home.writeFile(where + "/user.reg",
                   furnelle::test::ReadFile(prefix / "user.reg") + kGameSection);
    fs::last_write_time(prefix / "user.reg", fs::file_time_type::clock::now() - age);
    return prefix;
}

// The refusal of a save of the server name, if it was one that asks for a choice.
std::optional<profile::PrefixChoiceError> ChoiceAskedFor()
{
    try {
        profile::SaveServer(u"example.org");
    } catch (const profile::PrefixChoiceError &unclear) {
        return unclear;
    }
    return std::nullopt;
}

std::optional<std::string> SavedServer(const fs::path &prefix)
{
    return furnelle::test::ExportValue(prefix, "HKCU\\Software\\Epic MegaGames\\Game",
                                       "NetServerName");
}

TEST(PrefixChoice, SeveralPrefixesAreOfferedNewestFirstAndTheChosenOneTakesTheSave)
{
    FakeHome home;
    const fs::path lutris = AddGamePrefix(home, "Games/jazz2", std::chrono::minutes(60));
    const fs::path winetricks =
        AddGamePrefix(home, ".local/share/wineprefixes/jj2", std::chrono::minutes(5));
    const auto before = home.listing();

    const std::optional<profile::PrefixChoiceError> unclear = ChoiceAskedFor();
    ASSERT_TRUE(unclear.has_value()) << "saved although two prefixes hold the game";
    ASSERT_EQ(unclear->Candidates().size(), 2u);
    EXPECT_EQ(unclear->Candidates()[0].path, winetricks);
    EXPECT_EQ(unclear->Candidates()[0].launcher, "winetricks");
    EXPECT_EQ(unclear->Candidates()[1].path, lutris);
    EXPECT_EQ(unclear->Candidates()[1].launcher, "Lutris");
    // The value's name comes first, as in every refusal of a write; the terminal's way after.
    EXPECT_EQ(std::string(unclear->what())
                  .rfind("Failed to set data for 'NetServerName': the "
                         "game is in more than one Wine prefix",
                         0),
              0u)
        << unclear->what();
    EXPECT_EQ(home.listing(), before) << "something was written";

    const std::string untouched = furnelle::test::ReadFile(winetricks / "user.reg");
    {
        const profile::ChosenPrefix chosen(lutris);
        profile::SaveServer(u"example.org");
    }
    EXPECT_EQ(furnelle::test::ReadFile(winetricks / "user.reg"), untouched);
    // The choice was for that save only: the next one asks again.
    EXPECT_TRUE(ChoiceAskedFor().has_value()) << "the choice outlived its save";
    EXPECT_EQ(SavedServer(lutris), "\"example.org\"");
    EXPECT_EQ(SavedServer(winetricks), std::nullopt);
}

TEST(PrefixChoice, NoPrefixAtAllOffersNoneAndNamesTheLaunchersOfThisSystem)
{
    FakeHome home;
    const fs::path elsewhere = home.addPrefix("My prefixes/jazz");
    const std::optional<profile::PrefixChoiceError> unclear = ChoiceAskedFor();
    ASSERT_TRUE(unclear.has_value()) << "saved with no prefix of the game and no ~/.wine";
    EXPECT_TRUE(unclear->Candidates().empty());
    const std::string message = unclear->what();
    EXPECT_NE(message.find("no Wine prefix that holds the game was found"), std::string::npos)
        << message;
    // Whisky, and PlayOnMac, run on macOS only; on Linux a player is not sent to look for them.
    for (const std::string other : {"Whisky", "PlayOnMac", "macOS"})
        EXPECT_EQ(message.find(other), std::string::npos) << message;
    EXPECT_NE(message.find("PlayOnLinux"), std::string::npos) << message;

    // A folder the player picked, found by no search.
    {
        const profile::ChosenPrefix chosen(elsewhere);
        profile::SaveServer(u"example.org");
    }
    EXPECT_EQ(SavedServer(elsewhere), "\"example.org\"");
}

// Where a launcher's record names the game, that record decides: the save is refused, with no
// prefixes to choose from.
TEST(PrefixChoice, ARecordOfAPrefixNotMadeYetIsNoChoice)
{
    FakeHome home;
    home.writeFile(".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                   "game:\n  exe: " + home.path().string() +
                       "/Games/jj2/drive_c/Jazz2/Jazz2.exe\n  prefix: " + home.path().string() +
                       "/Games/jj2\nsystem: {}\nwine: {}\n");
    try {
        profile::SaveServer(u"example.org");
        ADD_FAILURE() << "saved although the game's prefix is not made yet";
    } catch (const profile::PrefixChoiceError &unclear) {
        ADD_FAILURE() << "offered a choice: " << unclear.what();
    } catch (const profile::RegistryError &) {
    }
}

} // namespace
