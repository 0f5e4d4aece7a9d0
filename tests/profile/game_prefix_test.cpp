// Without WINEPREFIX a save goes to the one prefix that holds the game, wherever the player's
// launcher keeps it; to ~/.wine when none does; nowhere when several do, or when a launcher lists
// the game with a prefix not made yet, or when there is no ~/.wine either. Each case is a small
// home with real prefixes placed as each launcher places them and the launcher's records as its
// own writer writes them (Lutris: PyYAML's safe_dump, SQLite; Heroic: JSON.stringify with two
// spaces, electron-store with tabs; Bottles: PyYAML; Steam: text and binary VDF), read back with
// Wine's own reader.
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
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdint>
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
    std::string database = {};                     // a Lutris pga.db made with `sql`
    std::string sql = {};
    std::string wineprefix = {};           // relative to the home; empty: unset
    std::string unreadable = {};           // a folder nobody may read or search
    std::string saved_in = {};             // empty: the save is refused
    std::vector<std::string> refusal = {}; // the refusal says these, in this order
};

const std::string kVdf = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"$HOME/.var/app/"
                         "com.valvesoftware.Steam/.local/share/Steam\"\n\t\t\"apps\"\n\t\t{\n"
                         "\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"$HOME/Drives/games/"
                         "SteamLibrary\"\n\t\t\"label\"\t\t\"\"\n\t}\n}\n";

// Lutris's games table, as its schema makes it (the columns the search reads among them).
const std::string kLutrisSchema =
    "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, sortname TEXT, slug TEXT, "
    "installer_slug TEXT, parent_slug TEXT, platform TEXT, runner TEXT, executable TEXT, "
    "directory TEXT, updated DATETIME, lastplayed INTEGER, installed INTEGER, installed_at "
    "INTEGER, year INTEGER, configpath TEXT, has_custom_banner INTEGER, has_custom_icon INTEGER, "
    "has_custom_coverart_big INTEGER, playtime REAL, hidden INTEGER, service TEXT, service_id "
    "TEXT, discord_id TEXT);\n";

// PyYAML folds a long plain value onto the next line; both values lead into this prefix.
const std::string kLutrisFolded = R"~(game:
  arch: win32
  exe: $HOME/Games/Wine prefixes of the games from my childhood in the nineties/Jazz
    Jackrabbit 2 (1998)/drive_c/Games/Jazz2/Jazz2.exe
  prefix: $HOME/Games/Wine prefixes of the games from my childhood in the nineties/Jazz
    Jackrabbit 2 (1998)
system: {}
wine:
  version: lutris-GE-Proton8-26-x86_64
)~";
const std::string kLutrisFoldedPrefix =
    "Games/Wine prefixes of the games from my childhood in the nineties/Jazz Jackrabbit 2 (1998)";

// Added by hand: only the program, outside any prefix; Lutris finds the prefix beside it.
const std::string kLutrisExeOnly = R"~(game:
  exe: $HOME/Apps/Jazz Jackrabbit 2/Jazz2.exe
system: {}
wine: {}
)~";

// A GOG install: the program relative to the game's folder in pga.db, the prefix beside it.
const std::string kLutrisGog = R"~(game:
  exe: Jazz2.exe
  prefix: $HOME/Games/gog/jazz-jackrabbit-2/prefix
  working_dir: $HOME/Games/gog/jazz-jackrabbit-2
system: {}
wine:
  version: wine-ge-8-26-x86_64
)~";
const std::string kLutrisGogRow =
    "INSERT INTO games (name, slug, runner, directory, installed, configpath) VALUES "
    "('Jazz Jackrabbit 2', 'jazz-jackrabbit-2', 'wine', '$HOME/Games/gog/jazz-jackrabbit-2', 1, "
    "'jazz-jackrabbit-2-1700000000');";

const std::string kHeroicGameConfig = R"~({
  "1207658870": {
    "autoInstallDxvk": true,
    "autoInstallVkd3d": true,
    "preferSystemLibs": false,
    "enableEsync": true,
    "enableFsync": true,
    "enviromentOptions": [],
    "wrapperOptions": [],
    "showFps": false,
    "useGameMode": false,
    "winePrefix": "$HOME/Wine/Heroic Jazz Jackrabbit 2",
    "wineVersion": {
      "bin": "/usr/bin/wine",
      "name": "Wine Default - wine-8.0 (Debian 8.0~repack-4)",
                  "type" : "wine"
}
}
, "version" : "v0"
})~";

// electron-store's file, in tabs: the game installed, never started.
const std::string kHeroicGogInstalled = "{\n\t\"installed\": [\n\t\t{\n"
                                        "\t\t\t\"platform\": \"windows\",\n"
                                        "\t\t\t\"executable\": \"\",\n"
                                        "\t\t\t\"install_path\": \"$HOME/Games/Heroic/Jazz "
                                        "Jackrabbit 2\",\n"
                                        "\t\t\t\"install_size\": \"43.12 MiB\",\n"
                                        "\t\t\t\"is_dlc\": false,\n"
                                        "\t\t\t\"version\": \"1.24\",\n"
                                        "\t\t\t\"appName\": \"1207658870\",\n"
                                        "\t\t\t\"language\": \"en-US\",\n"
                                        "\t\t\t\"buildId\": \"56487320418913398\"\n"
                                        "\t\t}\n\t]\n}";

const std::string kHeroicSettings = R"~({
  "defaultSettings": {
    "checkUpdatesInterval": 10,
    "enableUpdates": false,
    "customWinePaths": [],
    "defaultInstallPath": "$HOME/Spiele/Heroic",
    "defaultSteamPath": "$HOME/.steam/steam",
    "defaultWinePrefixDir": "$HOME/Spiele/Heroic/Prefixes",
    "language": "de",
    "maxWorkers": 0,
    "winePrefix": "$HOME/Spiele/Heroic/Prefixes/default",
    "wineVersion": {
      "bin": "/usr/bin/wine",
      "name": "Wine Default - wine-8.0",
      "type": "wine"
    }
  },
  "version": "v0"
})~";

// Heroic (Flatpak), a game added by hand, run with Proton: its prefix in the "pfx" of winePrefix.
const std::string kHeroicSideloaded = "{\n\t\"games\": [\n\t\t{\n"
                                      "\t\t\t\"runner\": \"sideload\",\n"
                                      "\t\t\t\"app_name\": \"xQ3bL0nAPr9kRv1t\",\n"
                                      "\t\t\t\"title\": \"JJ2 TSF\",\n"
                                      "\t\t\t\"install\": {\n"
                                      "\t\t\t\t\"executable\": \"$HOME/Games/JJ2/Jazz2.exe\",\n"
                                      "\t\t\t\t\"platform\": \"Windows\"\n"
                                      "\t\t\t},\n"
                                      "\t\t\t\"folder_name\": \"$HOME/Games/JJ2\",\n"
                                      "\t\t\t\"is_installed\": true,\n"
                                      "\t\t\t\"canRunOffline\": true\n"
                                      "\t\t}\n\t]\n}";
const std::string kHeroicSideloadedConfig = R"~({
  "xQ3bL0nAPr9kRv1t": {
    "winePrefix": "$HOME/Proton/JJ2",
    "wineVersion": {
      "bin": "$HOME/.var/app/com.heroicgameslauncher.hgl/config/heroic/tools/proton/GE-Proton9-20/proton",
      "name": "Proton - GE-Proton9-20",
      "type": "proton"
    }
  },
  "version": "v0"
})~";

const std::string kBottleWithProgram = R"~(Arch: win64
Custom_Path: false
Environment: Gaming
External_Programs:
    4a1d6c2e-6b4f-4f58-9d1b-2f0f4e6b7c1a:
        arguments: ''
        executable: Jazz2.exe
        folder: $HOME/Downloads/Jazz Jackrabbit 2
        id: 4a1d6c2e-6b4f-4f58-9d1b-2f0f4e6b7c1a
        name: Jazz2
        path: $HOME/Downloads/Jazz Jackrabbit 2/Jazz2.exe
Name: Jazz
Path: Jazz
Runner: soda-9.0-1
Versioning: false
)~";

const std::string kMinigalaxyConfig = R"~({
  "locale": "",
  "lang": "en",
  "view": "grid",
  "install_dir": "$HOME/Gry GOG",
  "keep_installers": false,
  "stay_logged_in": true,
  "show_windows_games": true,
  "active_downloads": [],
  "current_downloads": []
})~";

// shortcuts.vdf as Steam writes it for one game added by hand: binary VDF, integers little-endian.
std::string SteamShortcutsFile(std::uint32_t app_id, const std::string &name,
                               const std::string &exe)
{
    const auto string = [](const std::string &key, const std::string &value) {
        return std::string("\x01", 1) + key + '\0' + value + '\0';
    };
    const auto integer = [](const std::string &key, std::uint32_t value) {
        std::string bytes = std::string("\x02", 1) + key + '\0';
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(value >> (8 * i) & 0xff);
        return bytes;
    };
    const std::string map(1, '\0');
    const std::string end(1, '\x08');
    return map + "shortcuts" + '\0' + map + "0" + '\0' + integer("appid", app_id) +
           string("AppName", name) + string("Exe", "\"" + exe + "\"") +
           string("StartDir", "\"" + fs::path(exe).parent_path().string() + "/\"") +
           string("icon", "") + string("ShortcutPath", "") + string("LaunchOptions", "") +
           integer("IsHidden", 0) + integer("AllowDesktopConfig", 1) + integer("AllowOverlay", 1) +
           integer("OpenVR", 0) + integer("Devkit", 0) + string("DevkitGameID", "") +
           integer("DevkitOverrideAppID", 0) + integer("LastPlayTime", 0) +
           string("FlatpakAppID", "") + map + "tags" + '\0' + end + end + end + end;
}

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
    {.name = "Lutris, a long prefix that PyYAML folded onto the next line",
     .prefixes = {{kLutrisFoldedPrefix, {}, "Games/Jazz2/Jazz2.exe"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml", kLutrisFolded}},
     .saved_in = kLutrisFoldedPrefix},
    {.name = "Lutris, only the program, the prefix beside it, never run",
     .prefixes = {{"Apps/Jazz Jackrabbit 2/prefix"}, {".wine"}},
     .files = {{".config/lutris/games/jazz2-1700000003.yml", kLutrisExeOnly},
               {"Apps/Jazz Jackrabbit 2/Jazz2.exe", "MZ"}},
     .saved_in = "Apps/Jazz Jackrabbit 2/prefix"},
    {.name = "Lutris (Flatpak), a GOG install never run, the program relative to pga.db's folder",
     .prefixes = {{"Games/gog/jazz-jackrabbit-2/prefix"}},
     .files = {{".var/app/net.lutris.Lutris/data/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                kLutrisGog},
               {"Games/gog/jazz-jackrabbit-2/Jazz2.exe", "MZ"}},
     .database = ".var/app/net.lutris.Lutris/data/lutris/pga.db",
     .sql = kLutrisGogRow,
     .saved_in = "Games/gog/jazz-jackrabbit-2/prefix"},
    {.name = "Heroic, a GOG install never run, its prefix where GamesConfig names it",
     .prefixes = {{"Wine/Heroic Jazz Jackrabbit 2"}, {".wine"}},
     .files = {{".config/heroic/GamesConfig/1207658870.json", kHeroicGameConfig},
               {".config/heroic/gog_store/installed.json", kHeroicGogInstalled},
               {"Games/Heroic/Jazz Jackrabbit 2/JAZZ2.EXE", "MZ"}},
     .saved_in = "Wine/Heroic Jazz Jackrabbit 2"},
    {.name = "Heroic (Flatpak), the prefixes folder moved in config.json",
     .prefixes = {{"Spiele/Heroic/Prefixes/Jazz Jackrabbit 2", kGameKey},
                  {"Spiele/Heroic/Prefixes/default"}},
     .files = {{".var/app/com.heroicgameslauncher.hgl/config/heroic/config.json", kHeroicSettings}},
     .saved_in = "Spiele/Heroic/Prefixes/Jazz Jackrabbit 2"},
    {.name = "Heroic (Flatpak), a game added by hand, with Proton",
     .prefixes = {{"Proton/JJ2/pfx"}, {".wine"}},
     .files = {{".var/app/com.heroicgameslauncher.hgl/config/heroic/sideload_apps/library.json",
                kHeroicSideloaded},
               {".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/"
                "xQ3bL0nAPr9kRv1t.json",
                kHeroicSideloadedConfig}},
     .saved_in = "Proton/JJ2/pfx"},
    {.name = "Bottles, its bottles folder moved in data.yml, the program outside the bottle",
     .prefixes = {{"Spiele/Bottles/Jazz"}, {".local/share/bottles/bottles/Other"}},
     .files = {{".local/share/bottles/data.yml",
                "custom_bottles_path: $HOME/Spiele/Bottles\ntemplate: {}\n"},
               {"Spiele/Bottles/Jazz/bottle.yml", kBottleWithProgram}},
     .saved_in = "Spiele/Bottles/Jazz"},
    {.name = "Bottles (Flatpak), a bottle made elsewhere, named by its placeholder.yml",
     .prefixes = {{"Windows Games/Jazz", kGameKey}},
     .files = {{".var/app/com.usebottles.bottles/data/bottles/bottles/Jazz/placeholder.yml",
                "Path: $HOME/Windows Games/Jazz\n"}},
     .saved_in = "Windows Games/Jazz"},
    {.name = "CrossOver on Linux",
     .prefixes = {{".cxoffice/Jazz Jackrabbit 2", {}, "Program Files (x86)/JJ2/Jazz2.exe"}},
     .saved_in = ".cxoffice/Jazz Jackrabbit 2"},
    {.name = "Minigalaxy, its install folder in config.json, the game never run",
     .prefixes = {{"Gry GOG/Jazz Jackrabbit 2/prefix"}, {"Gry GOG/Other/prefix"}},
     .files = {{".config/minigalaxy/config.json", kMinigalaxyConfig},
               {"Gry GOG/Jazz Jackrabbit 2/Jazz2.exe", "MZ"}},
     .saved_in = "Gry GOG/Jazz Jackrabbit 2/prefix"},
    {.name = "Steam (Snap), a game added by hand in shortcuts.vdf, never run",
     .prefixes = {{"snap/steam/common/.local/share/Steam/steamapps/compatdata/3000000003/pfx"},
                  {".wine"}},
     .files = {{"snap/steam/common/.local/share/Steam/userdata/12345678/config/shortcuts.vdf",
                SteamShortcutsFile(3000000003, "JJ2", "$HOME/Games/JJ2/Jazz2.exe")}},
     .saved_in = "snap/steam/common/.local/share/Steam/steamapps/compatdata/3000000003/pfx"},
    {.name = "a Steam app's own prefix is not looked into",
     .prefixes = {{".local/share/Steam/steamapps/compatdata/228980/pfx", kGameKey}, {".wine"}},
     .files = {{".local/share/Steam/steamapps/appmanifest_228980.acf",
                "\"AppState\"\n{\n\t\"appid\"\t\t\"228980\"\n}\n"}},
     .saved_in = ".wine"},
    {.name = "two launchers list the game: refused, both named",
     .prefixes = {{"Wine/Heroic Jazz Jackrabbit 2", {}, {}, 30},
                  {"Apps/Jazz Jackrabbit 2/prefix", {}, {}, 10}},
     .files = {{".config/heroic/GamesConfig/1207658870.json", kHeroicGameConfig},
               {".config/heroic/gog_store/installed.json", kHeroicGogInstalled},
               {"Games/Heroic/Jazz Jackrabbit 2/Jazz2.exe", "MZ"},
               {".local/share/lutris/games/jazz2-1700000003.yml", kLutrisExeOnly},
               {"Apps/Jazz Jackrabbit 2/Jazz2.exe", "MZ"}},
     .refusal = {"(newest first): $HOME/Apps/Jazz Jackrabbit 2/prefix (Lutris), $HOME/Wine/Heroic "
                 "Jazz Jackrabbit 2 (Heroic); nothing was saved",
                 "WINEPREFIX='$HOME/Apps/Jazz Jackrabbit 2/prefix' furnelle"}},
    {.name = "a record names a prefix not made yet: refused, though ~/.wine exists",
     .prefixes = {{".wine"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                "game:\n  exe: $HOME/Games/jj2/drive_c/Jazz2/Jazz2.exe\n  prefix: "
                "$HOME/Games/jj2\nsystem: {}\nwine: {}\n"}},
     .refusal = {"Lutris lists the game with the prefix $HOME/Games/jj2, which has no user.reg "
                 "yet: start the game once. Nothing was saved.",
                 "WINEPREFIX="}},
    {.name = "malformed records are skipped",
     .prefixes = {{".local/share/bottles/bottles/Jazz", kGameKey}},
     .files = {{".local/share/lutris/games/broken-1700000000.yml", "game:\n  exe: [unclosed\n"},
               {".config/heroic/GamesConfig/broken.json", "{\n  \"broken\": {\n"},
               {".config/heroic/config.json", "{\"defaultSettings\": 3}"},
               {".local/share/bottles/bottles/Jazz/bottle.yml", "Name: [Jazz\n"},
               {".local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"0\"\n"},
               {".local/share/Steam/userdata/1/config/shortcuts.vdf",
                SteamShortcutsFile(3000000003, "JJ2", "/x/Jazz2.exe").substr(0, 40)}},
     .saved_in = ".local/share/bottles/bottles/Jazz"},
    {.name = "nothing holds the game and no ~/.wine: where it looked, and the files skipped",
     .prefixes = {{".local/share/bottles/bottles/Other"}},
     .files = {{".config/heroic/GamesConfig/broken.json", "{\n  \"broken\": {\n"},
               {".local/share/lutris/pga.db", "not a database"}},
     .refusal = {"no Wine prefix that holds the game was found: Furnelle looked in $HOME/.wine "
                 "and where winetricks, Lutris, Heroic, Bottles",
                 "nothing was saved. It skipped files it could not parse: "
                 "$HOME/.local/share/lutris/pga.db, $HOME/.config/heroic/GamesConfig/broken.json.",
                 "WINEPREFIX=/path/to/the/prefix furnelle"}},
    {.name = "none holds the game: ~/.wine, as without a launcher",
     .prefixes = {{".wine"},
                  {".local/share/bottles/bottles/Other", kDemoKey,
                   "users/Public/Downloads/jj2/Jazz2.exe"}},
     .saved_in = ".wine"},
    {.name = "two hold the game: refused, the newest named first",
     .prefixes = {{"Games/jazz2", kGameKey, {}, 60},
                  {".local/share/bottles/bottles/Jazz", {}, "GOG Games/Jazz2/Jazz2.exe", 5}},
     .refusal =
         {"more than one Wine prefix (newest first): $HOME/.local/share/bottles/bottles/Jazz "
          "(Bottles), $HOME/Games/jazz2 (Lutris); nothing was saved",
          "WINEPREFIX=$HOME/.local/share/bottles/bottles/Jazz furnelle"}},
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
    if (!c.database.empty()) {
        const fs::path file = home.path() / c.database;
        fs::create_directories(file.parent_path());
        sqlite3 *database = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
        const int status =
            sqlite3_exec(database, WithHome(kLutrisSchema + c.sql, home.path()).c_str(), nullptr,
                         nullptr, nullptr);
        sqlite3_close(database);
        ASSERT_EQ(status, SQLITE_OK) << c.sql;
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
        EXPECT_NE(refusal, "") << "saved although no one prefix is known to hold the game";
        std::size_t at = 0;
        for (const std::string &piece : c.refusal) {
            at = refusal.find(WithHome(piece, home.path()), at);
            EXPECT_NE(at, std::string::npos) << piece << "\n not said in order in: " << refusal;
        }
        // Never the advice to make a prefix, which leads the next saves where the game never reads.
        EXPECT_EQ(refusal.find("winecfg"), std::string::npos) << refusal;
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
