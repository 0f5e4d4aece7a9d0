// Key and value names are matched exactly as wineserver matches them, so that a value lands in
// the key Wine reads and in no other; a name Wine reads one way and other readers another is
// refused, naming its line.
#include "fault_support.h"
#include "scratch_prefix.h"
#include "user_reg_reader.h"
#include "wine/reg_text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace furnelle::faults {
namespace {

using profile::wine::AppendEscaped;
using profile::wine::FoldCase;

const std::string kKeyLine = "[Software\\\\Epic MegaGames\\\\Game] 1700000000\n";

// Every unit of the BMP, as the one unit after "X" of a value name in one key: wineserver merges
// the values whose names it takes for the same, keeping the first one's name and the last one's
// data, and writes what it kept when it stops. So the names it keeps and their data are its
// classes of names, to compare with ours.
TEST(WineNames, FoldLikeWineserverOverTheWholeBmp)
{
    test::ScratchPrefix prefix;
    std::string section = "\n[Software\\\\Furnelle Fold] 1700000000\n";
    char data[32];
    for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF)
            continue;
        section += '"';
        AppendEscaped(section, std::u16string{u'X', static_cast<char16_t>(unit)}, "\"");
        std::snprintf(data, sizeof data, "\"=dword:%08x\n", static_cast<unsigned>(unit));
        section += data;
    }
    prefix.writeUserReg(prefix.readUserReg() + section);
    // A load marks the registry changed, so the server writes it back as it stops.
    prefix.startWineserver();
    prefix.stopWineserver();

    std::map<char16_t, char16_t> kept; // first unit of a class, its last
    for (const FileValue &value : ReadFileValues(prefix.readUserReg()).values) {
        if (value.key != u"Software\\Furnelle Fold")
            continue;
        ASSERT_EQ(value.name.size(), 2u);
        kept[value.name[1]] = static_cast<char16_t>(std::stoul(value.data.substr(6), nullptr, 16));
    }
    ASSERT_FALSE(kept.empty()) << "Wine did not write the key back";

    // Our classes, by their folded unit, each with its first and last unit.
    std::map<char16_t, std::pair<char16_t, char16_t>> ours;
    for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF)
            continue;
        const auto c = static_cast<char16_t>(unit);
        auto [it, fresh] = ours.try_emplace(FoldCase(c), c, c);
        if (!fresh)
            it->second.second = c;
    }
    std::map<char16_t, char16_t> expected;
    for (const auto &[folded, ends] : ours)
        expected[ends.first] = ends.second;
    EXPECT_EQ(kept.size(), expected.size());
    for (const auto &[first, last] : expected) {
        const auto found = kept.find(first);
        if (found == kept.end())
            ADD_FAILURE() << "U+" << std::hex << unsigned{first} << ": Wine merged it with another";
        else
            EXPECT_EQ(unsigned{found->second}, unsigned{last})
                << "U+" << std::hex << unsigned{first};
    }
}

// A key or value that only looks like the game's to a looser fold keeps its value, and the value
// lands where Wine reads the game's.
TEST(WineNames, ALookalikeIsNotTheGamesKey)
{
    const struct {
        const char *name;
        std::string section; // added to the prefix's user.reg
        std::string key;     // where the look-alike's value is, as `reg export` prints it
        std::string value;
    } cases[] = {
        {"dotless i in the key",
         "[Software\\\\Ep\\x0131c MegaGames\\\\Game] 1700000000\n\"NetServerName\"=\"theirs\"\n",
         "HKEY_CURRENT_USER\\Software\\Ep\xC4\xB1"
         "c MegaGames\\Game",
         "NetServerName"},
        {"long s in the value", kKeyLine + "\"Net\\x017ferverName\"=\"theirs\"\n", kGame,
         "Net\xC5\xBF"
         "erverName"},
        {"Kelvin sign for k",
         "[Software\\\\Epic MegaGames\\\\Jazz Jac\\x212arabbit 2 Special "
         "Edition\\\\1.24\\\\Player0]"
         " 1700000000\n\"Name\"=\"theirs\"\n",
         kEpic + "\\Jazz Jac\xE2\x84\xAArabbit 2 Special Edition\\1.24\\Player0", "Name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchPrefix prefix;
        prefix.writeUserReg(prefix.readUserReg() + "\n" + c.section);
        const bool player = c.value == "Name";
        std::string message;
        ASSERT_EQ(RunSaveOnce(player ? std::vector<std::string>{"name", "0", "mine"}
                                     : std::vector<std::string>{"server", "mine"},
                              &message),
                  0)
            << message;
        const RegKeys keys = prefix.exportKey("HKCU\\Software");
        EXPECT_EQ(DataOf(keys, c.key, c.value), ExportedString("theirs"));
        EXPECT_EQ(DataOf(keys, player ? PlayerKey(0) : kGame, player ? "Name" : "NetServerName"),
                  ExportedString("mine"));
    }
}

// Bytes that are not UTF-8 in a name: Wine drops them, so the name below is the game's key to
// Wine, and its value, the last, is the one the game reads. Editing the first would change
// nothing the game sees; the file is refused instead, at the line of that name.
TEST(WineNames, ANameThatIsNotUtf8IsRefusedWithItsLine)
{
    const struct {
        const char *name;
        std::string section;
        int line; // of the name, counted in the section
    } cases[] = {
        {"a stray byte in the key",
         "[Software\\\\Epic MegaGames\\\\Ga\xC3me] 1700000000\n"
         "\"NetServerName\"=\"theirs\"\n",
         1},
        {"an overlong sequence in the key",
         "[Software\\\\Epic MegaGames\\\\\xC1\xA1Game] 1700000000\n\"NetServerName\"=\"theirs\"\n",
         1},
        {"a byte in the value name", kKeyLine + "\"NetServer\xFFName\"=\"theirs\"\n", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchPrefix prefix;
        const std::string base =
            prefix.readUserReg() + "\n" + kKeyLine + "\"NetServerName\"=\"first\"\n\n";
        const std::string text = base + c.section;
        prefix.writeUserReg(text);
        const auto lines = std::count(base.begin(), base.end(), '\n');
        std::string message;
        EXPECT_EQ(RunSaveOnce({"server", "mine"}, &message), 1);
        EXPECT_NE(message.find("(line " + std::to_string(lines + c.line) + ": the "),
                  std::string::npos)
            << message;
        EXPECT_TRUE(prefix.readUserReg() == text) << "user.reg changed";
    }
}

} // namespace
} // namespace furnelle::faults
