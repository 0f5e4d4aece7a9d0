// A section's key path is read as wineserver's loader reads it: a run of backslashes is one
// separator and one at the end none, so a key spelled so is the game's key, and the value lands
// in its last section. A spelling Wine versions read differently, and a registry link on the
// game's path, which Wine follows to another key, are refused, naming the line.
#include "fault_support.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace furnelle::faults {
namespace {

const std::string kPlainGame = "[Software\\\\Epic MegaGames\\\\Game] 1700000000\n";

// The text of a REG_LINK to a key of HKEY_CURRENT_USER, as wineserver saves one.
std::string LinkTo(const std::string &key)
{
    std::string text = "#link\n\"SymbolicLinkValue\"=hex(6):";
    for (const char c : "\\Registry\\User\\S-1-5-21-0-0-0-1000\\" + key) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "%02x,00,", static_cast<unsigned char>(c));
        text += byte;
    }
    text.resize(text.size() - 1);
    return text + "\n";
}

std::size_t Lines(const std::string &text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Writes `base` + `rest` as user.reg and checks that a save refuses it, naming the line that
// follows `base` and saying `reason`, with every byte kept.
void ExpectRefusedAfter(test::ScratchPrefix &prefix, const std::string &base,
                        const std::string &rest, const std::string &reason)
{
    const std::string text = base + rest;
    prefix.writeUserReg(text);
    std::string message;
    EXPECT_EQ(RunSaveOnce({"server", "mine"}, &message), 1);
    EXPECT_NE(message.find("(line " + std::to_string(Lines(base) + 1) + ": " + reason),
              std::string::npos)
        << message;
    EXPECT_TRUE(prefix.readUserReg() == text) << "user.reg changed";
}

// The game's key spelled with extra separators after its plain section: Wine loads the later
// section's value over the plain one's, so the save must replace that one.
TEST(WineKeyPaths, ExtraSeparatorsAreTheGamesKey)
{
    const struct {
        const char *name;
        std::string header;
    } cases[] = {
        {"a run of two", "[Software\\\\Epic MegaGames\\\\\\\\Game] 1700000000\n"},
        {"a run of three", "[Software\\\\\\\\\\\\Epic MegaGames\\\\Game] 1700000000\n"},
        {"a trailing one", "[Software\\\\Epic MegaGames\\\\Game\\\\] 1700000000\n"},
        {"runs and trailing ones, in another case",
         "[software\\\\\\\\epic megagames\\\\GAME\\\\\\\\] 1700000000\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchPrefix prefix;
        prefix.writeUserReg(prefix.readUserReg() + "\n" + kPlainGame +
                            "\"NetServerName\"=\"plain\"\n\n" + c.header +
                            "\"NetServerName\"=\"theirs\"\n");
        std::string message;
        ASSERT_EQ(RunSaveOnce({"server", "mine"}, &message), 0) << message;
        EXPECT_EQ(prefix.value(kGame, "NetServerName"), ExportedString("mine"));
    }
}

// A name that starts with a backslash is the game's key to this Wine, but older wineservers
// refuse such a name and drop its section, so no edit is right for both.
TEST(WineKeyPaths, ALeadingBackslashIsRefusedWithItsLine)
{
    test::ScratchPrefix prefix;
    const std::string base =
        prefix.readUserReg() + "\n" + kPlainGame + "\"NetServerName\"=\"plain\"\n\n";
    const std::string rest =
        "[\\\\Software\\\\Epic MegaGames\\\\Game] 1700000000\n\"NetServerName\"=\"theirs\"\n";
    // This Wine reads the later section as the game's key.
    prefix.writeUserReg(base + rest);
    ASSERT_EQ(prefix.value(kGame, "NetServerName"), ExportedString("theirs"));

    ExpectRefusedAfter(prefix, base, rest, "the key's name starts with a backslash");
}

// The game's key, or one on its path, made a link to Software\Elsewhere after the game's section:
// Wine reads the target's value, so the value in the game's own section never reaches the game.
TEST(WineKeyPaths, ALinkOnTheGamesPathIsRefusedWithItsLine)
{
    const std::string target =
        "[Software\\\\Elsewhere\\\\Game] 1700000000\n\"NetServerName\"=\"theirs\"\n\n"
        "[Software\\\\Elsewhere] 1700000000\n\"NetServerName\"=\"theirs\"\n\n";
    const struct {
        const char *name;
        std::string header; // of the link's section
    } cases[] = {
        {"the game's key", kPlainGame},
        {"the game's key spelled with a trailing separator",
         "[Software\\\\Epic MegaGames\\\\Game\\\\] 1700000000\n"},
        {"the key above it, in another case", "[software\\\\EPIC MEGAGAMES] 1700000000\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchPrefix prefix;
        const std::string base = prefix.readUserReg() + "\n" + target + kPlainGame +
                                 "\"NetServerName\"=\"plain\"\n\n" + c.header;
        const std::string link = LinkTo("Software\\Elsewhere");
        // Wine follows the link: the game reads the target's value.
        prefix.writeUserReg(base + link);
        ASSERT_EQ(prefix.value(kGame, "NetServerName"), ExportedString("theirs"));

        ExpectRefusedAfter(prefix, base, link, "the key or one above it is a registry link");
    }
}

} // namespace
} // namespace furnelle::faults
