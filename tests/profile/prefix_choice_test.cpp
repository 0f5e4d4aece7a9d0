// When the search cannot tell which prefix the game reads, it offers the prefixes it found, each
// with its launcher, newest first, and says why, so that the window can let the player choose;
// the prefix chosen, or a folder picked, is then where the save goes, once it is a whole prefix.
// Each home holds real prefixes; nothing runs Wine, and nothing is written.
#include "errors.h"
#include "fake_home.h"
#include "file_bytes.h"
#include "prefix/locate.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using furnelle::test::FakeHome;
using profile::prefix::Choice;

const std::string kGameSection = "\n[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                                 "Edition\\\\1.24\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n"
                                 "\"Name\"=\"Jazz\"\n";

// A prefix at `where` where the game is installed, its user.reg last written that long ago.
fs::path AddGamePrefix(const FakeHome &home, const std::string &where, std::chrono::minutes age)
{
    const fs::path prefix = home.addPrefix(where);
    home.writeFile(where + "/drive_c/Games/Jazz2/Jazz2.exe", "MZ");
    home.writeFile(where + "/user.reg",
                   furnelle::test::ReadFile(prefix / "user.reg") + kGameSection);
    fs::last_write_time(prefix / "user.reg", fs::file_time_type::clock::now() - age);
    return prefix;
}

Choice Asked()
{
    auto located = profile::prefix::Locate();
    const auto *choice = std::get_if<Choice>(&located);
    if (!choice) {
        ADD_FAILURE() << "decided on " << std::get<profile::Destination>(located).prefix;
        return {};
    }
    return *choice;
}

TEST(PrefixChoice, SeveralPrefixesAreOfferedNewestFirstAndTheChosenOneIsWhereTheSaveGoes)
{
    FakeHome home;
    const fs::path lutris = AddGamePrefix(home, "Games/jazz2", std::chrono::minutes(60));
    const fs::path winetricks =
        AddGamePrefix(home, ".local/share/wineprefixes/jj2", std::chrono::minutes(5));
    const auto before = home.listing();

    const Choice choice = Asked();
    ASSERT_EQ(choice.candidates.size(), 2u);
    EXPECT_EQ(choice.candidates[0].path, winetricks);
    EXPECT_EQ(choice.candidates[0].launcher, "winetricks");
    EXPECT_EQ(choice.candidates[1].path, lutris);
    EXPECT_EQ(choice.candidates[1].launcher, "Lutris");
    EXPECT_EQ(choice.reason.rfind("the game is in more than one Wine prefix", 0), 0u)
        << choice.reason;

    const profile::Destination chosen = profile::prefix::Chosen(lutris);
    EXPECT_EQ(chosen.prefix, lutris);
    EXPECT_EQ(chosen.owner, geteuid());
    // Nothing is kept of the choice: the next save asks again.
    EXPECT_EQ(Asked().candidates.size(), 2u);
    EXPECT_EQ(home.listing(), before) << "something was written";
}

TEST(PrefixChoice, NoPrefixAtAllOffersNoneAndNamesTheLaunchersOfThisSystem)
{
    FakeHome home;
    const fs::path elsewhere = home.addPrefix("My prefixes/jazz");
    const Choice choice = Asked();
    EXPECT_TRUE(choice.candidates.empty());
    const std::string &message = choice.reason;
    EXPECT_NE(message.find("no Wine prefix that holds the game was found"), std::string::npos)
        << message;
    // Whisky, and PlayOnMac, run on macOS only; on Linux a player is not sent to look for them.
    for (const std::string other : {"Whisky", "PlayOnMac", "macOS"})
        EXPECT_EQ(message.find(other), std::string::npos) << message;
    EXPECT_NE(message.find("PlayOnLinux"), std::string::npos) << message;

    // A folder the player picked, found by no search.
    EXPECT_EQ(profile::prefix::Chosen(elsewhere).prefix, elsewhere);
}

// A folder picked by hand must be a whole prefix: Wine makes user.reg, system.reg and drive_c
// together, and a lone copy of user.reg is no place the game reads.
TEST(PrefixChoice, AFolderThatIsNoWholePrefixIsRefusedSayingWhatIsMissing)
{
    FakeHome home;
    const fs::path whole = home.addPrefix("prefix");
    home.writeFile("copy/user.reg", furnelle::test::ReadFile(whole / "user.reg"));
    home.writeFile("no drive/user.reg", "");
    home.writeFile("no drive/system.reg", "");
    fs::create_directories(home.path() / "empty");
    const struct {
        const char *folder;
        std::string missing;
    } cases[] = {
        {"copy", "it holds no system.reg and no drive_c."},
        {"no drive", "it holds no drive_c."},
        {"empty", "it holds no user.reg, no system.reg and no drive_c."},
    };
    for (const auto &c : cases) {
        const fs::path folder = home.path() / c.folder;
        try {
            profile::prefix::Chosen(folder);
            ADD_FAILURE() << "took " << folder;
        } catch (const profile::RegistryError &error) {
            EXPECT_EQ(std::string(error.what())
                          .rfind(folder.string() + " is not a Wine prefix: " + c.missing, 0),
                      0u)
                << error.what();
        }
    }
    EXPECT_THROW(profile::prefix::Chosen(home.path() / "nowhere"), profile::RegistryError);
    EXPECT_FALSE(fs::exists(home.path() / "nowhere"));
}

// Where a launcher's record names the game, that record decides: nothing to choose from.
TEST(PrefixChoice, ARecordOfAPrefixNotMadeYetIsNoChoice)
{
    FakeHome home;
    home.writeFile(".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                   "game:\n  exe: " + home.path().string() +
                       "/Games/jj2/drive_c/Jazz2/Jazz2.exe\n  prefix: " + home.path().string() +
                       "/Games/jj2\nsystem: {}\nwine: {}\n");
    EXPECT_THROW(profile::prefix::Locate(), profile::RegistryError);
}

} // namespace
