// The save commands against the registry backend of this build, read back by reg.exe: on Linux a
// real Wine prefix and Wine's reg.exe; on Windows (or under Wine) the real registry, in a throwaway
// place.
#include "errors.h"
#include "reg_changes.h"
#include "registry_under_test.h"
#include "save_commands.h"

#include <gtest/gtest.h>

namespace {

using furnelle::test::OtherChanges;
using furnelle::test::RegExportString;
using furnelle::test::RegistryUnderTest;
using furnelle::test::RegKeys;

// Keys are spelled with the full root name, as they appear in an export, although exportKey is
// given the short HKCU form.
const std::string kEpic = "HKEY_CURRENT_USER\\Software\\Epic MegaGames";
const std::string kVersion = kEpic + "\\Jazz Jackrabbit 2 Special Edition\\1.24";
const std::string kGame = kEpic + "\\Game";

// Counts from 0, like the check boxes: the second box is Player1.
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
    // Takes up to five more exports and stops as soon as two in a row agree. If none do, the
    // latest one is the starting point.
    for (int look = 0; look < 5; ++look) {
        RegKeys again = registry.exportKey("HKCU");
        if (again == before)
            break;
        before = std::move(again);
    }

    profile::SaveFur({false, true, false, false}, {"12", "34", "56", "78"});

    const RegKeys after = registry.exportKey("HKCU");
    // The whole of HKCU is compared, not just the game's keys, so a stray write elsewhere shows up
    // too. An empty result means that the one listed value is the only change.
    EXPECT_EQ(OtherChanges(before, after, {{Player(1), "Color", "hex:0c,22,38,4e"}}), "");
}

TEST_F(SaveCommands, FurBytesAreTheLowEightBitsOfEachBox)
{
    profile::SaveFur({true, false, false, false}, {"0", "0", "0", "0"});
    // 256 is 0x100, which leaves 00; -1 is all ones, ff; 300 is 0x12c, 2c; and 95 is 5f.
    profile::SaveFur({false, false, true, false}, {"256", "-1", "300", "95"});
    // A leading space is skipped and $ marks hex, so $10 gives the byte 10. The two ends of the
    // 32-bit range, 0x80000000 and 0x7fffffff, leave 00 and ff.
    profile::SaveFur({false, false, false, true}, {" 7", "$10", "-2147483648", "2147483647"});

    const RegKeys keys = ExportEpic();
    EXPECT_EQ(keys.at(Player(0)).at("Color"), "hex:00,00,00,00");
    EXPECT_EQ(keys.at(Player(2)).at("Color"), "hex:00,ff,2c,5f");
    EXPECT_EQ(keys.at(Player(3)).at("Color"), "hex:07,10,00,ff");
}

TEST_F(SaveCommands, BadFurBoxWritesNothingAndCreatesNoKey)
{
    // The snapshot also shows a key that was created and left empty, so it fails if the key is
    // opened before all four boxes are converted. The cases put the bad text first, third and
    // last; 2147483648 is one past the largest 32-bit integer.
    const std::string original = registry.snapshot();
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
        EXPECT_EQ(registry.snapshot(), original) << c.message;
    }
    // With no player checked there is nothing to write, so the boxes are never read.
    EXPECT_NO_THROW(profile::SaveFur({false, false, false, false}, {"x", "", "1", "2"}));
    EXPECT_EQ(registry.snapshot(), original);
}

TEST_F(SaveCommands, NamesAreStoredExactlyAsTyped)
{
    // The last name is split before its 0 because a \x escape takes in all the hex digits that
    // follow it: \xA90 would be read as one number too large for a char. The \\x41 in it is typed
    // text, a backslash and three characters, and must not come back as the letter A.
    const std::string names[] = {
        "KEL||VOR ||ZU",
        "say \"hi\" C:\\path\\ |end\\",
        "",
        "J\xC3\xA4zz \xE2\x9C\x93 \xF0\x9F\x90\x87 \\x41 \\\\x00e9\xC3\xA9"
        "0",
    };
    // Each name goes to a player of its own, so one export can check all four.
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

TEST_F(SaveCommands, TextThatIsNotUtf8IsRefusedAndNothingIsSet)
{
    // Each text breaks UTF-8 in a different way, yet the message is the same for all of them and
    // differs only in the value it names.
    const std::string texts[] = {
        "J\xC3",            // cut short
        "\xC0\xAF",         // overlong '/'
        "\xED\xA0\x80",     // a surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xE4zz",           // Latin-1, not UTF-8
    };
    for (const std::string &text : texts) {
        try {
            profile::SaveName({false, false, true, false}, text);
            ADD_FAILURE() << "no error for a name that is not UTF-8";
        } catch (const profile::RegistryError &error) {
            EXPECT_EQ(std::string(error.what()),
                      "Failed to set data for 'Name': the text is not valid UTF-8");
        }
        try {
            profile::SaveServer(text);
            ADD_FAILURE() << "no error for a server name that is not UTF-8";
        } catch (const profile::RegistryError &error) {
            EXPECT_EQ(std::string(error.what()),
                      "Failed to set data for 'NetServerName': the text is not valid UTF-8");
        }
    }
    // The Windows backend has opened (so created) the keys by then; no value may be there.
    for (const auto &[key, values] : ExportEpic())
        EXPECT_EQ(values, (std::map<std::string, std::string>{})) << key;
}

TEST_F(SaveCommands, NameReplacesAValueOfAnotherTypeAndKeepsItsNeighbours)
{
    using namespace std::string_literals;
    // The seeded types are 3 for binary, 4 for a dword and 2 for an expandable string. Registry
    // value names ignore case, so saving Name must find the existing name, turn its dword 5 into
    // the string Jazz and keep the lower-case spelling, leaving the other two as they were.
    registry.seed("Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player0",
                  {{"Color", 3, "\x01\x02\x03\x04"},
                   {"name", 4, "\x05\0\0\0"s},
                   {"Other", 2, "%\0k\0e\0e\0p\0%\0\0\0"s}});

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
    // The second save must change nothing. Comparing the complete export also shows that no
    // version or player key was made.
    profile::SaveServer("example.org");
    EXPECT_EQ(ExportEpic(),
              (RegKeys{{kEpic, {}}, {kGame, {{"NetServerName", "\"example.org\""}}}}));

    // An empty server name is stored as an empty string; the value is not removed.
    profile::SaveServer("");
    EXPECT_EQ(ExportEpic().at(kGame).at("NetServerName"), "\"\"");
}

} // namespace
