// The save commands against the registry backend of this build, read back by reg.exe: on Linux a
// real Wine prefix and Wine's reg.exe; on Windows (or under Wine) the real registry, in a throwaway
// place.
#include "errors.h"
#include "reg_changes.h"
#include "registry_under_test.h"
#include "save_commands.h"
#include "utf16.h"

#include <gtest/gtest.h>

namespace {

using furnelle::test::OtherChanges;
using furnelle::test::RegExportString;
using furnelle::test::RegistryUnderTest;
using furnelle::test::RegKeys;

const std::string kEpic = "HKEY_CURRENT_USER\\Software\\Epic MegaGames";
// Built from kEpic when the program starts, so kEpic must stay above it: globals of one file are
// initialised from top to bottom.
const std::string kVersion = kEpic + "\\Jazz Jackrabbit 2 Special Edition\\1.24";
const std::string kGame = kEpic + "\\Game";

std::string Player(int n)
{
    return kVersion + "\\Player" + std::to_string(n);
}

class SaveCommands : public testing::Test {
protected:
    RegKeys ExportEpic() const { return registry.exportKey("HKCU\\Software\\Epic MegaGames"); }

    RegistryUnderTest registry;
};

TEST_F(SaveCommands, FurWritesTheFourBytesForTheCheckedPlayerAndNothingElse)
{
    // Under Wine the Windows build reads the live registry, where Wine's own services may still be
    // writing their keys just after the prefix starts: compare with a view that has settled.
    RegKeys before = registry.exportKey("HKCU");
    // Looks up to five times more and stops at the first export equal to the one before it. If the
    // fifth still differs, that last one is the view compared with.
    for (int look = 0; look < 5; ++look) {
        RegKeys again = registry.exportKey("HKCU");
        if (again == before)
            break;
        before = std::move(again);
    }

    profile::SaveFur(registry.destination(), {false, true, false, false},
                     {u"12", u"34", u"56", u"78"});

    // Exports the whole of HKCU, not just the game's keys, so that a write elsewhere under it
    // shows up too. The boxes are decimal and the export is hex: 12, 34, 56, 78 read back as 0c,
    // 22, 38, 4e.
    const RegKeys after = registry.exportKey("HKCU");
    EXPECT_EQ(OtherChanges(before, after, {{Player(1), "Color", "hex:0c,22,38,4e"}}), "");
}

TEST_F(SaveCommands, FurBytesAreTheLowEightBitsOfEachBox)
{
    profile::SaveFur(registry.destination(), {true, false, false, false}, {u"0", u"0", u"0", u"0"});
    profile::SaveFur(registry.destination(), {false, false, true, false},
                     {u"256", u"-1", u"300", u"95"});
    profile::SaveFur(registry.destination(), {false, false, false, true},
                     {u" 7", u"$10", u"-2147483648", u"2147483647"});

    const RegKeys keys = ExportEpic();
    EXPECT_EQ(keys.at(Player(0)).at("Color"), "hex:00,00,00,00");
    EXPECT_EQ(keys.at(Player(2)).at("Color"), "hex:00,ff,2c,5f");
    // A leading space is allowed and $ marks hex, so $10 is stored as 10. The ends of the signed
    // 32-bit range, 0x80000000 and 0x7fffffff, keep 00 and ff.
    EXPECT_EQ(keys.at(Player(3)).at("Color"), "hex:07,10,00,ff");
}

TEST_F(SaveCommands, BadFurBoxWritesNothingAndCreatesNoKey)
{
    const std::string original = registry.snapshot();
    // The bad box is the first, third or fourth, so all four have to convert before the key is
    // made. 2147483648 is one more than a signed 32-bit integer holds.
    const struct {
        std::array<std::u16string, 4> boxes;
        std::string message;
    } cases[] = {
        {{u"x", u"1", u"2", u"3"}, "'x' is not a valid integer value"},
        {{u"1", u"2", u"", u"3"}, "'' is not a valid integer value"},
        {{u"1", u"2", u"3", u"2147483648"}, "'2147483648' is not a valid integer value"},
        {{u"12abc", u"2", u"3", u"4"}, "'12abc' is not a valid integer value"},
    };
    for (const auto &c : cases) {
        try {
            profile::SaveFur(registry.destination(), {false, true, false, false}, c.boxes);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const profile::ConversionError &error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_EQ(registry.snapshot(), original) << c.message;
    }
    // With no player checked there is nothing to write, so the boxes are never read.
    EXPECT_NO_THROW(profile::SaveFur(registry.destination(), {false, false, false, false},
                                     {u"x", u"", u"1", u"2"}));
    EXPECT_EQ(registry.snapshot(), original);
}

TEST_F(SaveCommands, NamesAreStoredExactlyAsTyped)
{
    // In the last name the hex digit 0 follows an accented letter: a store that writes that letter
    // as a hex escape must keep the two apart.
    const std::u16string names[] = {
        u"KEL||VOR ||ZU",
        u"say \"hi\" C:\\path\\ |end\\",
        u"",
        u"J\u00e4zz \u2713 \U0001F407 \\x41 \\\\x00e9\u00e9"
        u"0",
    };
    for (int player = 0; player < 4; ++player) {
        // Starts with no box checked, so each save is for one player and a name stored under the
        // wrong one fails below.
        std::array<bool, 4> checks{};
        checks[static_cast<std::size_t>(player)] = true;
        profile::SaveName(registry.destination(), checks, names[player]);
    }

    const RegKeys keys = ExportEpic();
    for (int player = 0; player < 4; ++player) {
        const std::string &data = keys.at(Player(player)).at("Name");
        EXPECT_EQ(RegExportString(data), profile::Utf16ToUtf8(names[player])) << data;
    }
}

TEST_F(SaveCommands, NameReplacesAValueOfAnotherTypeAndKeepsItsNeighbours)
{
    using namespace std::string_literals;
    // The values are seeded as types 3, 4 and 2: binary, dword and expandable string. The s suffix
    // keeps the NUL bytes, where a plain literal turned into a string would end at the first.
    registry.seed("Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player0",
                  {{"Color", 3, "\x01\x02\x03\x04"},
                   {"name", 4, "\x05\0\0\0"s},
                   {"Other", 2, "%\0k\0e\0e\0p\0%\0\0\0"s}});

    profile::SaveName(registry.destination(), {true, false, false, false}, u"Jazz");

    const auto values = ExportEpic().at(Player(0));
    // The whole map is compared, so a second value called Name beside the seeded name would fail.
    // The old spelling stays while type and data change.
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"Color", "hex:01,02,03,04"},
                                                          {"name", "\"Jazz\""},
                                                          {"Other", "hex(2):25,00,6b,00,65,00,65,"
                                                                    "00,70,00,25,00,00,00"}}));
}

TEST_F(SaveCommands, ServerGoesToTheGameKeyWhateverThePlayer)
{
    profile::SaveServer(registry.destination(), u"example.org");
    profile::SaveServer(registry.destination(), u"example.org");
    // The second save must leave the same single value. Equality with the full export also shows
    // that no player key was made.
    EXPECT_EQ(ExportEpic(),
              (RegKeys{{kEpic, {}}, {kGame, {{"NetServerName", "\"example.org\""}}}}));

    // An empty server name is stored as an empty string; the value is not removed.
    profile::SaveServer(registry.destination(), u"");
    EXPECT_EQ(ExportEpic().at(kGame).at("NetServerName"), "\"\"");
}

} // namespace
