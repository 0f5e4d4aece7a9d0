// Without WINEPREFIX a save goes to the one prefix that holds the game, wherever the player's
// launcher keeps it; to ~/.wine when none does; nowhere when several do. Each case is a small
// home with real prefixes placed as each launcher places them, read back with Wine's own reader.
#include "errors.h"
#include "fake_home.h"
#include "file_bytes.h"
#include "permission_bits_only.h"
#include "reg_export.h"
#include "save_commands.h"
#include "scratch_prefix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using furnelle::test::FakeHome;

// Sections as the game's own first run leaves them, and look-alikes that are not the game.
const std::string kGameKey = "[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                             "Edition\\\\1.24\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n"
                             "\"Name\"=\"Jazz\"\n";
const std::string kGameKeyOtherCase = "[software\\\\EPIC MEGAGAMES\\\\jazz jackrabbit 2 special "
                                      "edition] 1700000000\n#time=1da1b2c3d4e5f60\n";
const std::string kDemoKey = "[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special Edition "
                             "Demo] 1700000000\n#time=1da1b2c3d4e5f60\n\"Last\"=\"[Software\\\\"
                             "\\\\Epic MegaGames\\\\\\\\Jazz Jackrabbit 2 Special Edition]\"\n";

struct Placed {
    std::string where;        // relative to the home
    std::string section = {}; // added to its user.reg
    std::string program = {}; // a file made in its drive_c
    int minutes_old = 0;      // of its user.reg
};

struct Case {
    const char *name;
    std::vector<Placed> prefixes;
    std::map<std::string, std::string> files = {}; // "$HOME" in the text stands for the home
    std::map<std::string, std::string> links = {}; // link -> target, both relative to the home
    std::string wineprefix = {};                   // relative to the home; empty: unset
    std::string unreadable = {};                   // a folder nobody may read or search
    std::string saved_in = {};                     // empty: the save is refused
    std::vector<std::string> named = {};           // the refusal names these, in this order
};

const std::string kVdf = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"$HOME/.var/app/"
                         "com.valvesoftware.Steam/.local/share/Steam\"\n\t\t\"apps\"\n\t\t{\n"
                         "\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"$HOME/Drives/games/"
                         "SteamLibrary\"\n\t\t\"label\"\t\t\"\"\n\t}\n}\n";

const Case kCases[] = {
    {.name = "Lutris, in ~/Games beside a ~/.wine without the game",
     .prefixes = {{".wine"}, {"Games/jazz-jackrabbit-2", kGameKey}},
     .saved_in = "Games/jazz-jackrabbit-2"},
    {.name = "Lutris (Flatpak), the prefix its game configuration names",
     .prefixes = {{"Prefixes/jj2", kGameKey}, {"Prefixes/other"}},
     .files = {{".var/app/net.lutris.Lutris/data/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                "game:\n  exe: $HOME/Prefixes/jj2/drive_c/Jazz2/Jazz2.exe\n"
                "  prefix: '$HOME/Prefixes/jj2'\nwine:\n  version: lutris-8.0\n"},
               {".config/lutris/games/other-1700000001.yml",
                "game:\n  prefix: $HOME/Prefixes/other\n"}},
     .saved_in = "Prefixes/jj2"},
    {.name = "Heroic, the program in GOG's folder in capitals",
     .prefixes = {{"Games/Heroic/Prefixes/default/Jazz Jackrabbit 2",
                   {},
                   "GOG Games/Jazz Jackrabbit 2/JAZZ2.EXE"}},
     .saved_in = "Games/Heroic/Prefixes/default/Jazz Jackrabbit 2"},
    {.name = "Heroic with Proton, the prefix in pfx",
     .prefixes = {{"Games/Heroic/Prefixes/default/Jazz2/pfx", kGameKey}},
     .saved_in = "Games/Heroic/Prefixes/default/Jazz2/pfx"},
    {.name = "Bottles (Flatpak)",
     .prefixes = {{".var/app/com.usebottles.bottles/data/bottles/bottles/Jazz",
                   {},
                   "Program Files (x86)/Jazz Jackrabbit 2/Jazz2.exe"}},
     .saved_in = ".var/app/com.usebottles.bottles/data/bottles/bottles/Jazz"},
    {.name = "winetricks, the key in another case",
     .prefixes = {{".local/share/wineprefixes/jazz2", kGameKeyOtherCase}},
     .saved_in = ".local/share/wineprefixes/jazz2"},
    {.name = "PlayOnLinux, the game unpacked to C:\\Jazz2",
     .prefixes = {{".PlayOnLinux/wineprefix/JazzJackrabbit2", {}, "Jazz2/jazz2.exe"}},
     .saved_in = ".PlayOnLinux/wineprefix/JazzJackrabbit2"},
    {.name = "Steam (Proton), also reached through ~/.steam/steam",
     .prefixes = {{".local/share/Steam/steamapps/compatdata/3000000001/pfx", kGameKey},
                  {".local/share/Steam/steamapps/compatdata/228980/pfx"}},
     .links = {{".steam/steam", ".local/share/Steam"}},
     .saved_in = ".local/share/Steam/steamapps/compatdata/3000000001/pfx"},
    {.name = "Steam (Flatpak), in a library its libraryfolders.vdf names",
     .prefixes = {{"Drives/games/SteamLibrary/steamapps/compatdata/3000000001/pfx", kGameKey}},
     .files = {{".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf",
                kVdf}},
     .saved_in = "Drives/games/SteamLibrary/steamapps/compatdata/3000000001/pfx"},
    {.name = "Steam, a library named in the older form of libraryfolders.vdf",
     .prefixes = {{"Games/SteamLibrary/steamapps/compatdata/3000000002/pfx", kGameKey}},
     .files = {{".steam/debian-installation/steamapps/libraryfolders.vdf",
                "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                "\t\"1\"\t\t\"$HOME/Games/SteamLibrary\"\n}\n"}},
     .saved_in = "Games/SteamLibrary/steamapps/compatdata/3000000002/pfx"},
    {.name = "none holds the game: ~/.wine, as without a launcher",
     .prefixes = {{".wine"},
                  {".local/share/bottles/bottles/Other", kDemoKey,
                   "users/Public/Downloads/jj2/Jazz2.exe"}},
     .saved_in = ".wine"},
    {.name = "two hold the game: refused, the newest named first",
     .prefixes = {{"Games/jazz2", kGameKey, {}, 60},
                  {".local/share/bottles/bottles/Jazz", {}, "GOG Games/Jazz2/Jazz2.exe", 5}},
     .named = {".local/share/bottles/bottles/Jazz", "Games/jazz2"}},
    {.name = "WINEPREFIX set: only it, though others hold the game",
     .prefixes = {{"elsewhere/prefix"}, {"Games/jazz2", kGameKey}, {".wine", kGameKey}},
     .wineprefix = "elsewhere/prefix",
     .saved_in = "elsewhere/prefix"},
    {.name = "an unreadable folder is passed over",
     .prefixes = {{".local/share/bottles/bottles/Jazz", kGameKey}, {"Games/jazz2", kGameKey}},
     .unreadable = ".local/share/bottles/bottles",
     .saved_in = "Games/jazz2"},
};

// gtest prints a case by its name rather than by its bytes.
[[maybe_unused]] void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

std::string WithHome(std::string text, const fs::path &home)
{
    for (std::size_t at = text.find("$HOME"); at != std::string::npos; at = text.find("$HOME"))
        text.replace(at, 5, home.string());
    return text;
}

void Place(const FakeHome &home, const Case &c)
{
    for (const Placed &placed : c.prefixes) {
        const fs::path prefix = home.addPrefix(placed.where);
        if (!placed.section.empty())
            home.writeFile(placed.where + "/user.reg",
                           furnelle::test::ReadFile(prefix / "user.reg") + "\n" + placed.section);
        if (!placed.program.empty())
            home.writeFile(placed.where + "/drive_c/" + placed.program, "MZ");
        fs::last_write_time(prefix / "user.reg", fs::file_time_type::clock::now() -
                                                     std::chrono::minutes(placed.minutes_old));
    }
    for (const auto &[file, text] : c.files)
        home.writeFile(file, WithHome(text, home.path()));
    for (const auto &[link, target] : c.links) {
        fs::create_directories((home.path() / link).parent_path());
        fs::create_directory_symlink(home.path() / target, home.path() / link);
    }
    if (!c.wineprefix.empty())
        setenv("WINEPREFIX", (home.path() / c.wineprefix).c_str(), 1);
    if (!c.unreadable.empty())
        fs::permissions(home.path() / c.unreadable, fs::perms::none);
}

bool CanOpen(const fs::path &folder)
{
    DIR *dir = opendir(folder.c_str());
    if (dir)
        closedir(dir);
    return dir != nullptr;
}

class GamePrefix : public testing::TestWithParam<Case> {};

TEST_P(GamePrefix, SavesWhereTheGameIsAndNowhereElse)
{
    const Case &c = GetParam();
    FakeHome home;
    Place(home, c);
    const auto before = home.listing();

    std::string refusal;
    {
        furnelle::test::PermissionBitsOnly as_anyone;
        if (!c.unreadable.empty() && CanOpen(home.path() / c.unreadable))
            GTEST_SKIP() << "this process reads folders of mode 000 even without "
                            "CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH";
        try {
            profile::SaveServer(u"example.org");
        } catch (const profile::RegistryError &error) {
            refusal = error.what();
        }
    }

    auto after = home.listing();
    if (c.saved_in.empty()) {
        EXPECT_NE(refusal, "") << "saved although several prefixes hold the game";
        std::size_t at = 0;
        for (const std::string &name : c.named) {
            at = refusal.find(
                (home.path() / name).string() + (&name == &c.named.back() ? ";" : ","), at);
            EXPECT_NE(at, std::string::npos) << name << " not named in order: " << refusal;
        }
        EXPECT_NE(
            refusal.find("WINEPREFIX=" + (home.path() / c.named.front()).string() + " furnelle"),
            std::string::npos)
            << refusal;
        EXPECT_EQ(after, before) << "something was written";
        return;
    }

    ASSERT_EQ(refusal, "");
    const fs::path saved = home.path() / c.saved_in;
    const std::string user_reg = fs::relative(saved / "user.reg", home.path()).string();
    EXPECT_NE(after[user_reg], before.at(user_reg)) << "no save in " << c.saved_in;
    after[user_reg] = before.at(user_reg);
    EXPECT_EQ(after, before) << "something else was written";

    if (!c.unreadable.empty())
        fs::permissions(home.path() / c.unreadable, fs::perms::owner_all);
    const auto keys = furnelle::test::ParseRegExport(
        furnelle::test::ExportRaw(saved, "HKCU\\Software\\Epic MegaGames\\Game"));
    const auto key = keys.find("HKEY_CURRENT_USER\\Software\\Epic MegaGames\\Game");
    ASSERT_NE(key, keys.end()) << "Wine does not see the key in " << c.saved_in;
    EXPECT_EQ(key->second.at("NetServerName"), "\"example.org\"");
}

std::string CaseName(const testing::TestParamInfo<Case> &param)
{
    std::string name;
    for (const char *p = param.param.name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Homes, GamePrefix, testing::ValuesIn(kCases), CaseName);

} // namespace
