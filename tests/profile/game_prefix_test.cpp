// Without WINEPREFIX a save goes to the one prefix where the game is installed, wherever the
// player's launcher keeps it; else to the one that holds only its key; to ~/.wine only when no
// launcher's record was skipped and no prefix shows a sign of the game. Where it cannot be sure,
// the player is asked, with what may be the game's; where a launcher lists the game with a prefix
// not made yet, or one that cannot be worked out, that record decides and nothing is saved: never
// a save into an unrelated ~/.wine. Each case is a small home with real prefixes placed as each
// launcher places them and the launcher's records as its own writer writes them (Lutris:
// PyYAML's safe_dump, SQLite; Heroic: JSON.stringify with two spaces, electron-store with tabs;
// Legendary and Nile: Python's json; Bottles: PyYAML; Faugus Launcher: Python's json; CrossOver:
// its ini form; Steam: text and binary VDF). The look only reads: it is tested on where it
// decides to go, and no Wine runs; the save into that place is the store's, tested with Wine's
// own reader in registry_wine_test.cpp and save_commands_test.cpp.
#include "case_name.h"
#include "errors.h"
#include "fake_home.h"
#include "file_bytes.h"
#include "permission_bits_only.h"
#include "prefix/locate.h"
#include "prefix/lutris.h"
#include "steam_shortcuts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using furnelle::test::CaseName;
using furnelle::test::FakeHome;
using furnelle::test::SteamShortcuts;
using profile::prefix::Choice;

// Sections as the game's own first run leaves them, and look-alikes that are not the game.
const std::string kGameKey = "[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                             "Edition\\\\1.24\\\\Player0] 1700000000\n#time=1da1b2c3d4e5f60\n"
                             "\"Name\"=\"Jazz\"\n";
// The same key as Windows would see it, since registry key names compare without regard to case.
// It stops at the "Special Edition" level and holds no values, so the winetricks row that uses it
// also shows that the section's header alone is enough of a sign.
const std::string kGameKeyOtherCase = "[software\\\\EPIC MEGAGAMES\\\\jazz jackrabbit 2 special "
                                      "edition] 1700000000\n#time=1da1b2c3d4e5f60\n";
// Two look-alikes in one section. The key's name begins with the game's full key name but runs on
// with " Demo", and the value "Last" holds text shaped like the game's section header, in the
// middle of a line and with its backslashes escaped once more. A search that compared only the
// start of a name, or looked for the header anywhere in the file, could take this prefix for the
// game's; the row that uses it expects ~/.wine.
const std::string kDemoKey = "[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special Edition "
                             "Demo] 1700000000\n#time=1da1b2c3d4e5f60\n\"Last\"=\"[Software\\\\"
                             "\\\\Epic MegaGames\\\\\\\\Jazz Jackrabbit 2 Special Edition]\"\n";

// One prefix for Place to make. With only `where` given it is a bare prefix without a sign of the
// game, so nothing but a launcher's record, WINEPREFIX or the fallback to ~/.wine can lead a save
// there. A row that wants a program but no key writes {} for the section, as the members are given
// by position.
struct Placed {
    std::string where;        // relative to the home
    // Added after the text that addPrefix put into user.reg, so the file keeps what it had at its
    // start.
    std::string section = {}; // added to its user.reg
    // Where it lies in drive_c matters as well as its name. "Jazz2/jazz2.exe" and "GOG Games/Jazz
    // Jackrabbit 2/JAZZ2.EXE" count as the game installed, while
    // "users/Public/Downloads/jj2/Jazz2.exe" does not: the row with that one still saves in
    // ~/.wine.
    std::string program = {}; // a file made in its drive_c
    // Decides the order of the prefixes offered to the player, but only among those with the same
    // kind of sign. In the row "installed in two", the installed ones aged 60 and 5 minutes come
    // as 5, then 60, and the one with only the key comes last although it is 1 minute old. Rows
    // that check such an order give distinct ages, because prefixes left at 0 differ only by the
    // moment at which they were made.
    int minutes_old = 0;      // of its user.reg
};

// One home and what the search must make of it. There are three outcomes: `saved_in` filled means
// a destination, `asks` means a choice handed to the player, and neither means a RegistryError.
// The rows use designated initialisers, which C++ takes only in the order of declaration, so a new
// field must be placed where the rows can name it in turn, and it needs a default so that the
// other rows can leave it out.
struct Case {
    // Also becomes the test's name through CaseName, which turns each run of other characters into
    // one '_': "umu's default prefix" gives umu_s_default_prefix. Two names that differ only in
    // punctuation would come out the same, and gtest refuses duplicate names, so each row needs
    // its own words.
    const char *name;
    std::vector<Placed> prefixes;
    // Path relative to the home -> text. These are written after the prefixes, so a file may lie
    // inside one, as a bottle's bottle.yml does. "$HOME" is replaced in the text only, not in the
    // path.
    std::map<std::string, std::string> files = {}; // "$HOME" in the text stands for the home
    // Made as folder links. With ~/.steam/steam linked to ~/.local/share/Steam, one prefix can be
    // reached by two paths; it must count once, or the player would be asked to choose between a
    // prefix and itself.
    std::map<std::string, std::string> links = {}; // link -> target, both relative to the home
    // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
    // in these tests does. A search that opened one like a plain file would hang the test rather
    // than fail it.
    std::vector<std::string> fifos = {};           // FIFOs, relative to the home
    // Made through SQLite itself, unlike the text in `files`, so the search meets a real database
    // file. When this is empty, `sql` is not looked at.
    std::string database = {};                     // a Lutris pga.db made with `sql`
    // Run after kLutrisSchema in the same call, so it can insert into the games table at once. It
    // may also change the database's mode first, as the row with journal_mode=WAL does.
    std::string sql = {};
    // Overrides every sign and record: the row that sets it points to a bare prefix and still
    // expects the save there, with the game's key in two other prefixes.
    std::string wineprefix = {}; // relative to the home; empty: unset
    // A folder that cannot be read is not treated like a malformed record. In the row that uses
    // this, the other prefix holds only the game's key and is still chosen without a question,
    // whereas with a malformed record skipped a lone key is only offered.
    std::string unreadable = {}; // a folder nobody may read or search
    // When this is filled, the test returns before it looks at `refusal`, `asks` or `offered`, so
    // a row that fills both kinds would have the latter ignored.
    std::string saved_in = {};   // empty: the save is refused
    // Pieces of the message rather than the whole, so that the wording between them may change.
    // They hold "$HOME" like the files do. A path with spaces is expected in quotes, as in
    // WINEPREFIX='$HOME/Apps/Jazz Jackrabbit 2/prefix', and one without spaces bare, as in
    // WINEPREFIX=$HOME/.wine, since the player is to type it into a shell.
    std::vector<std::string> refusal =
        {};            // the refusal, or the reason to ask, says these, in order
    // Tells a returned Choice from a thrown RegistryError. A record that names a prefix not made
    // yet must throw: no prefix on the disk would be a right answer, so there is nothing to choose
    // from.
    bool asks = false; // the player is asked to choose
    // The whole list, not a part of it: one candidate too many fails the test as much as one
    // missing. It may be empty while `asks` is true, as when nothing holds the game and there is
    // no ~/.wine; then the player still gets the reason.
    std::vector<std::string> offered = {}; // what they choose from, in this order
};

// Two libraries, the game's prefix being in the second. Library "0" has a nested "apps" block
// before it closes, so a reader that ended a library at the first closing brace, or stopped after
// the first library, would not get to $HOME/Drives/games/SteamLibrary.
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
// The path in kLutrisFolded with the fold undone: in a plain YAML value a single line break and
// the indent after it read as one space, so "nineties/Jazz", a new line and "Jackrabbit 2 (1998)"
// give "nineties/Jazz Jackrabbit 2 (1998)". The two texts must be changed together, since the row
// makes its prefix here and expects the save here.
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
// Its configpath is the name of the game's .yml file without the ending, which is how the row and
// the file are matched. The directory then completes the relative exe in kLutrisGog:
// $HOME/Games/gog/jazz-jackrabbit-2 and Jazz2.exe give the program that the rows place there.
// Columns not named here stay NULL, so the search has to bear that too.
const std::string kLutrisGogRow =
    "INSERT INTO games (name, slug, runner, directory, installed, configpath) VALUES "
    "('Jazz Jackrabbit 2', 'jazz-jackrabbit-2', 'wine', '$HOME/Games/gog/jazz-jackrabbit-2', 1, "
    "'jazz-jackrabbit-2-1700000000');";

// Names the prefix but says nothing about which game it is for. That comes from the id:
// "1207658870" is the key here, the file's name in GamesConfig and the appName in
// kHeroicGogInstalled, whose install_path leads to the program. The prefix lies outside
// ~/Games/Heroic, so only this file can lead to it. The uneven spacing near the end is still valid
// JSON.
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

// Moves the folder of prefixes with defaultWinePrefixDir. The row that uses it has no GamesConfig
// for the game, so the search must look through the moved folder and tell "Jazz Jackrabbit 2",
// which has the key, from "default", which is bare although winePrefix names it.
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
// Matched to kHeroicSideloaded by the id, its app_name. With the type "proton" the winePrefix is
// only the outer folder: $HOME/Proton/JJ2 here means that user.reg is in $HOME/Proton/JJ2/pfx. The
// row makes no Jazz2.exe at all, so the executable named in the library has to be enough to know
// the game.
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

// The program lies in Downloads, outside the bottle, so neither drive_c nor user.reg shows a sign
// of the game; only the entry under External_Programs does. The prefix is the folder that holds
// this bottle.yml, found through the custom_bottles_path of data.yml.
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

// Names the folder that holds the games, not a prefix. Each game has its own folder there with
// "prefix" inside, and the row makes two of them: only "Jazz Jackrabbit 2" has Jazz2.exe beside
// its prefix, so "Other" must not be offered.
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

// Heroic's GamesConfig/<app>.json as src/backend/game_config.ts writes it (JSON.stringify with
// two spaces) once a game is installed: its prefix named, not made until the game first starts.
std::string HeroicGamesConfig(const std::string &app, const std::string &prefix)
{
    // The arguments are put in as they are, without JSON escapes, so neither may hold a quote or a
    // backslash. The app must be the id that the store's installed list uses and also the name of
    // the file this is written to, or the prefix cannot be tied to the game. A "$HOME" in the
    // prefix is left for Place to replace.
    return "{\n  \"" + app +
           "\": {\n    \"autoInstallDxvk\": true,\n    \"enableEsync\": true,\n    "
           "\"enviromentOptions\": [],\n    \"wrapperOptions\": [],\n    \"winePrefix\": \"" +
           prefix +
           "\",\n    \"wineVersion\": {\n      \"bin\": \"/usr/bin/wine\",\n      \"name\": "
           "\"Wine Default - wine-8.0\",\n      \"type\": \"wine\"\n    }\n  },\n  \"version\": "
           "\"v0\"\n}";
}

// Legendary's installed.json (Heroic's legendaryConfig/legendary), as its lfs/lgndry.py
// set_installed_game writes it: json.dump with indent=2 and sort_keys, the game by its app name.
const std::string kLegendaryInstalled = R"~({
  "Jazz2": {
    "app_name": "Jazz2",
    "base_urls": [],
    "can_run_offline": true,
    "egl_guid": "",
    "executable": "Jazz2.exe",
    "install_path": "$HOME/Games/Heroic/Jazz Jackrabbit 2 Collection",
    "install_size": 45213696,
    "install_tags": [],
    "is_dlc": false,
    "launch_parameters": "",
    "manifest_path": "",
    "needs_verification": false,
    "platform": "Windows",
    "prereq_info": null,
    "requires_ot": false,
    "save_path": null,
    "title": "Jazz Jackrabbit 2 Collection",
    "uninstaller": null,
    "version": "1.24"
  }
})~";

// Nile's installed.json (Heroic's nile_config/nile), as its downloading/manager.py writes it:
// json.dumps of a list, on one line.
const std::string kNileInstalled =
    "[{\"id\": \"amzn1.adg.product.4b5c2a1e-0d3f-4e8a-9c71-2f6a8d3b0e15\", \"version\": "
    "\"2f6a8d3b-1c24-4e8a-9c71-0d3f4b5c2a1e\", \"path\": \"$HOME/Games/Heroic/Jazz Jackrabbit "
    "2\", \"size\": 45213696}]";

// ZOOM's zoom_store/installed.json, as Heroic's storeManagers/zoom/games.ts install writes it
// through electron-store (tabs): the program's full path.
const std::string kZoomInstalled = "{\n\t\"installed\": [\n\t\t{\n"
                                   "\t\t\t\"platform\": \"windows\",\n"
                                   "\t\t\t\"executable\": \"$HOME/Games/Heroic/JJ2/JAZZ2.EXE\",\n"
                                   "\t\t\t\"install_path\": \"$HOME/Games/Heroic/JJ2\",\n"
                                   "\t\t\t\"isDosbox\": false,\n"
                                   "\t\t\t\"install_size\": \"43.12 MiB\",\n"
                                   "\t\t\t\"is_dlc\": false,\n"
                                   "\t\t\t\"version\": \"1.0\",\n"
                                   "\t\t\t\"appName\": \"jazz-jackrabbit-2-collection\",\n"
                                   "\t\t\t\"installedDLCs\": [],\n"
                                   "\t\t\t\"language\": \"en\",\n"
                                   "\t\t\t\"versionEtag\": \"\",\n"
                                   "\t\t\t\"buildId\": \"\",\n"
                                   "\t\t\t\"pinnedVersion\": false\n"
                                   "\t\t}\n\t]\n}";

// Lutris's game files as its util/yaml.py write_yaml_to_file writes them (PyYAML's safe_dump):
// no prefix of its own, WINEPREFIX in the game's system options.
const std::string kLutrisEnvPrefix = R"~(game:
  exe: $HOME/Downloads/Jazz Jackrabbit 2/Jazz2.exe
system:
  env:
    WINEPREFIX: $HOME/Wine/jazz2
wine:
  version: lutris-GE-Proton8-26-x86_64
)~";
// Neither a prefix nor a WINEPREFIX, so the answer has to come from a file that applies to more
// than this game: runners/wine.yml in one row, system.yml in another. Both rows end in a refusal
// that names what that file says, which shows that it was read and not passed over in favour of
// ~/.wine.
const std::string kLutrisNoPrefix = R"~(game:
  exe: $HOME/Downloads/Jazz Jackrabbit 2/Jazz2.exe
system: {}
wine: {}
)~";
// runners/wine.yml, as LutrisConfig.save writes the Wine runner's options (config.py).
const std::string kLutrisRunnerEnv = R"~(system:
  env:
    WINEPREFIX: $HOME/Wine/lutris
wine:
  version: wine-ge-8-26-x86_64
)~";
// system.yml, the same for every runner: a path Wine does not take.
const std::string kLutrisSystemRelative = R"~(system:
  env:
    WINEPREFIX: ~/Games/jazz2
  prefer_system_libs: true
)~";
// Game files as a player edits them by hand (safe_dump writes neither a key twice nor a merge
// key): PyYAML's safe_load, which Lutris reads them with, keeps the last of two equal keys and
// merges "<<".
const std::string kLutrisTwice = R"~(game:
  exe: $HOME/Downloads/Jazz Jackrabbit 2/Jazz2.exe
  prefix: $HOME/Games/jazz2-old
  prefix: $HOME/Games/jazz2
system: {}
wine: {}
)~";
// The game's map does not hold the word "prefix" at all; the value comes in through the alias of
// the "defaults" map. A reader that took the merge key for an ordinary key would find no prefix
// here.
const std::string kLutrisMerged = R"~(defaults: &defaults
  prefix: $HOME/Games/jazz2
game:
  <<: *defaults
  exe: $HOME/Downloads/Jazz Jackrabbit 2/Jazz2.exe
system: {}
wine: {}
)~";

// Faugus Launcher's games.json, as its launcher.py save_games writes it (utils.py
// save_json_file: json.dump with indent=4): the prefix under ~/Faugus that umu makes.
const std::string kFaugusGames = R"~([
    {
        "gameid": "jazz-jackrabbit-2",
        "title": "Jazz Jackrabbit 2",
        "path": "$HOME/Downloads/Jazz Jackrabbit 2/Jazz2.exe",
        "prefix": "$HOME/Faugus/jazz-jackrabbit-2",
        "launch_arguments": "",
        "game_arguments": "",
        "mangohud": "",
        "gamemode": "",
        "sdl_enabled": "",
        "protonfix": "",
        "runner": "Proton-GE Latest",
        "addapp_enabled": "",
        "addapp": "",
        "addapp_bat": "",
        "addapp_delay": "",
        "addapp_first": false,
        "cover": "",
        "playtime": 0,
        "hidden": false,
        "no_sleep": false,
        "category": false,
        "icon": "$HOME/.local/share/faugus-launcher/icons/jazz-jackrabbit-2.png",
        "steamgriddb_id": "",
        "pre_launch": "",
        "post_launch": "",
        "steam_user": "",
        "disable_umu": ""
    }
]
)~";

// CrossOver's ~/.cxoffice/cxoffice.conf in its ini form (CXConfig: "Name" = "Value"), as its
// Preferences leave it with the bottles moved.
const std::string kCrossOverConf = ";;---------------------------------------------------------\n"
                                   ";;  CrossOver Configuration File\n"
                                   ";;---------------------------------------------------------\n"
                                   "[CrossOver]\n"
                                   "\"BottleDir\" = \"${HOME}/CrossOver Bottles\"\n"
                                   "\n[Wine]\n\"DebugLevel\" = \"\"\n";

// A shortcuts.vdf with bytes after its end mark: the tail of a longer file left behind by a
// tool that wrote a shorter one over it without truncating it (protontricks issue 240).
std::string WithStaleTail(std::string vdf)
{
    // Pieced together so that the zero bytes survive: a char added with + is kept, whereas a
    // literal read as a C string ends at its first zero. "\x01" stands apart from "AppName"
    // because a hex escape takes all the hex digits that follow, and 'A' is one. A reader that
    // went on after the first end mark would find the scraps of "Other Game" and take the whole
    // file for malformed, or list a game that is not there.
    return vdf + std::string("\x01", 1) + "AppName" + '\0' + "Other Game" + '\0' +
           std::string("\x08\x08\x08", 3);
}

// Together the rows fix how the signs rank. A record naming a prefix not made yet beats a key left
// in another prefix; a program in drive_c beats a key alone, even a newer one; a key alone beats
// ~/.wine, but becomes a question once a launcher's file was skipped. Two prefixes of the best
// rank also make a question. To add a launcher, add a row where its prefix is found and one with a
// bare ~/.wine beside it, which shows that the fallback does not win.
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
                SteamShortcuts({{3000000003, "JJ2", "\"$HOME/Games/JJ2/Jazz2.exe\""}})}},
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
                 "WINEPREFIX='$HOME/Apps/Jazz Jackrabbit 2/prefix' before the command that starts "
                 "Furnelle"},
     .asks = true,
     .offered = {"Apps/Jazz Jackrabbit 2/prefix", "Wine/Heroic Jazz Jackrabbit 2"}},
    {.name = "a record names a prefix not made yet: refused, though ~/.wine exists",
     .prefixes = {{".wine"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                "game:\n  exe: $HOME/Games/jj2/drive_c/Jazz2/Jazz2.exe\n  prefix: "
                "$HOME/Games/jj2\nsystem: {}\nwine: {}\n"}},
     .refusal = {"Lutris lists the game with the prefix $HOME/Games/jj2, which has no user.reg "
                 "yet: start the game once. Nothing was saved.",
                 "WINEPREFIX="}},
    // An old prefix keeps the game's key after it is uninstalled (PlayOnLinux's does); installed
    // again in a prefix not made yet, the game runs there once started, not in the old one.
    {.name = "a record names a prefix not made yet: refused, though another holds the game's key",
     .prefixes = {{".PlayOnLinux/wineprefix/JazzJackrabbit2", kGameKey}, {".wine"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                "game:\n  exe: $HOME/Games/jj2/drive_c/Jazz2/Jazz2.exe\n  prefix: "
                "$HOME/Games/jj2\nsystem: {}\nwine: {}\n"}},
     .refusal = {"Lutris lists the game with the prefix $HOME/Games/jj2, which has no user.reg "
                 "yet: start the game once. Nothing was saved."}},
    {.name = "malformed records are skipped: the one prefix with the game's key only offered",
     .prefixes = {{".local/share/bottles/bottles/Jazz", kGameKey}},
     .files = {{".local/share/lutris/games/broken-1700000000.yml", "game:\n  exe: [unclosed\n"},
               {".config/heroic/GamesConfig/broken.json", "{\n  \"broken\": {\n"},
               {".config/heroic/config.json", "{\"defaultSettings\": 3}"},
               {".local/share/bottles/bottles/Jazz/bottle.yml", "Name: [Jazz\n"},
               {".local/share/Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"0\"\n"},
               {".local/share/Steam/userdata/1/config/shortcuts.vdf",
                SteamShortcuts({{3000000003, "JJ2", "\"/x/Jazz2.exe\""}}).substr(0, 40)}},
     .refusal = {"only one or more that hold its registry key",
                 "$HOME/.local/share/bottles/bottles/Jazz (Bottles, only the game's registry key)",
                 "It skipped files", "$HOME/.config/heroic/config.json"},
     .asks = true,
     .offered = {".local/share/bottles/bottles/Jazz"}},
    {.name = "malformed records are skipped, the game installed in one prefix: that one",
     .prefixes = {{".local/share/bottles/bottles/Jazz", {}, "GOG Games/Jazz2/Jazz2.exe"},
                  {".wine"}},
     .files = {{".local/share/lutris/games/broken-1700000000.yml", "game:\n  exe: [unclosed\n"}},
     .saved_in = ".local/share/bottles/bottles/Jazz"},
    {.name = "a record skipped, no prefix shows the game: asked, ~/.wine offered",
     .prefixes = {{".wine"}, {".local/share/bottles/bottles/Other"}},
     .files = {{".local/share/lutris/games/broken-1700000000.yml", "game:\n  exe: [unclosed\n"}},
     .refusal = {"no Wine prefix that holds the game was found, and $HOME/.wine may not be the "
                 "game's; nothing was saved.",
                 "$HOME/.local/share/lutris/games/broken-1700000000.yml",
                 "WINEPREFIX=$HOME/.wine before the command that starts Furnelle"},
     .asks = true,
     .offered = {".wine"}},
    {.name = "only the game's key in two prefixes, a ~/.wine: asked, ~/.wine offered last",
     .prefixes = {{".wine"},
                  {"Games/Heroic/Prefixes/Jazz Jackrabbit 2", kGameKey, {}, 20},
                  {".PlayOnLinux/wineprefix/JazzJackrabbit2", kGameKey, {}, 5}},
     .refusal = {"$HOME/.PlayOnLinux/wineprefix/JazzJackrabbit2 (PlayOnLinux, only the game's "
                 "registry key), $HOME/Games/Heroic/Prefixes/Jazz Jackrabbit 2 (Heroic, only the "
                 "game's registry key)"},
     .asks = true,
     .offered = {".PlayOnLinux/wineprefix/JazzJackrabbit2",
                 "Games/Heroic/Prefixes/Jazz Jackrabbit 2", ".wine"}},
    // Heroic's uninstall keeps the prefix by default (its "remove prefix" box starts unticked),
    // and the game's key with it.
    {.name = "installed in one prefix, only the key left in a newer one: the installed one",
     .prefixes = {{"Games/Heroic/Prefixes/Jazz Jackrabbit 2", kGameKey, {}, 1},
                  {".local/share/bottles/bottles/Jazz", {}, "GOG Games/Jazz2/Jazz2.exe", 60},
                  {".wine"}},
     .saved_in = ".local/share/bottles/bottles/Jazz"},
    {.name = "nothing holds the game and no ~/.wine: where it looked, and the files skipped",
     .prefixes = {{".local/share/bottles/bottles/Other"}},
     .files = {{".config/heroic/GamesConfig/broken.json", "{\n  \"broken\": {\n"},
               {".local/share/lutris/pga.db", "not a database"}},
     .refusal = {"no Wine prefix that holds the game was found: Furnelle looked in $HOME/.wine "
                 "and where winetricks, Lutris, Heroic, Bottles",
                 "nothing was saved. It skipped files of the launchers that it could not read, "
                 "any of which may name the game's prefix: $HOME/.local/share/lutris/pga.db, "
                 "$HOME/.config/heroic/GamesConfig/broken.json.",
                 "WINEPREFIX=/path/to/the/prefix before the command that starts Furnelle saves "
                 "there without asking: furnelle for the .deb, or the furnelle script in the "
                 "portable folder."},
     .asks = true},
    {.name = "none holds the game: ~/.wine, as without a launcher",
     .prefixes = {{".wine"},
                  {".local/share/bottles/bottles/Other", kDemoKey,
                   "users/Public/Downloads/jj2/Jazz2.exe"}},
     .saved_in = ".wine"},
    {.name = "installed in two: asked, the newest first, then the one with only the key",
     .prefixes = {{"Games/jazz2", {}, "Jazz2/Jazz2.exe", 60},
                  {".local/share/bottles/bottles/Jazz", {}, "GOG Games/Jazz2/Jazz2.exe", 5},
                  {".local/share/wineprefixes/jj2", kGameKey, {}, 1},
                  {".wine"}},
     .refusal =
         {"more than one Wine prefix (newest first): $HOME/.local/share/bottles/bottles/Jazz "
          "(Bottles), $HOME/Games/jazz2 (Lutris), $HOME/.local/share/wineprefixes/jj2 "
          "(winetricks, only the game's registry key); nothing was saved",
          "WINEPREFIX=$HOME/.local/share/bottles/bottles/Jazz before the command"},
     .asks = true,
     .offered = {".local/share/bottles/bottles/Jazz", "Games/jazz2",
                 ".local/share/wineprefixes/jj2"}},
    {.name = "WINEPREFIX set: only it, though others hold the game",
     .prefixes = {{"elsewhere/prefix"}, {"Games/jazz2", kGameKey}, {".wine", kGameKey}},
     .wineprefix = "elsewhere/prefix",
     .saved_in = "elsewhere/prefix"},
    {.name = "an unreadable folder is passed over",
     .prefixes = {{".local/share/bottles/bottles/Jazz", kGameKey}, {"Games/jazz2", kGameKey}},
     .unreadable = ".local/share/bottles/bottles",
     .saved_in = "Games/jazz2"},
    {.name = "Lutris, WINEPREFIX in the game's system options",
     .prefixes = {{"Wine/jazz2"}, {".wine"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml", kLutrisEnvPrefix}},
     .saved_in = "Wine/jazz2"},
    {.name = "Lutris (Flatpak), WINEPREFIX in runners/wine.yml, not made yet: refused",
     .prefixes = {{".wine"}},
     .files = {{".var/app/net.lutris.Lutris/data/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                kLutrisNoPrefix},
               {".var/app/net.lutris.Lutris/data/lutris/runners/wine.yml", kLutrisRunnerEnv}},
     .refusal = {"Lutris (Flatpak) lists the game with the prefix $HOME/Wine/lutris, which has "
                 "no user.reg yet"}},
    {.name = "Lutris, a WINEPREFIX Wine does not take in system.yml: refused",
     .prefixes = {{".wine"}, {"Games/jazz2"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml", kLutrisNoPrefix},
               {".local/share/lutris/system.yml", kLutrisSystemRelative}},
     .refusal = {"Lutris lists the game with WINEPREFIX=~/Games/jazz2 in "
                 "$HOME/.local/share/lutris/system.yml, which is not an absolute path"}},
    {.name = "Lutris, a key given twice: the last, as PyYAML reads it",
     .prefixes = {{"Games/jazz2-old"}, {"Games/jazz2"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml", kLutrisTwice}},
     .saved_in = "Games/jazz2"},
    {.name = "Lutris, the prefix brought by a merge key",
     .prefixes = {{"Games/jazz2"}, {".wine"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml", kLutrisMerged}},
     .saved_in = "Games/jazz2"},
    {.name = "Lutris, a FIFO at pga.db: skipped, not waited on",
     .prefixes = {{"Games/jazz2"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                "game:\n  exe: $HOME/Downloads/Jazz Jackrabbit 2/Jazz2.exe\n  prefix: "
                "$HOME/Games/jazz2\nsystem: {}\nwine: {}\n"}},
     .fifos = {".local/share/lutris/pga.db"},
     .saved_in = "Games/jazz2"},
    {.name = "Lutris (Flatpak), a FIFO at pga.db-journal: pga.db read, nothing waited on",
     .prefixes = {{"Games/gog/jazz-jackrabbit-2/prefix"}},
     .files = {{".var/app/net.lutris.Lutris/data/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                kLutrisGog},
               {"Games/gog/jazz-jackrabbit-2/Jazz2.exe", "MZ"}},
     .fifos = {".var/app/net.lutris.Lutris/data/lutris/pga.db-journal"},
     .database = ".var/app/net.lutris.Lutris/data/lutris/pga.db",
     .sql = kLutrisGogRow,
     .saved_in = "Games/gog/jazz-jackrabbit-2/prefix"},
    {.name = "Lutris (Flatpak), pga.db in WAL mode: read, nothing made beside it",
     .prefixes = {{"Games/gog/jazz-jackrabbit-2/prefix"}},
     .files = {{".var/app/net.lutris.Lutris/data/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                kLutrisGog},
               {"Games/gog/jazz-jackrabbit-2/Jazz2.exe", "MZ"}},
     .database = ".var/app/net.lutris.Lutris/data/lutris/pga.db",
     .sql = "PRAGMA journal_mode=WAL;\n" + kLutrisGogRow,
     .saved_in = "Games/gog/jazz-jackrabbit-2/prefix"},
    {.name = "Heroic, an Epic install never started: refused, its prefix named",
     .prefixes = {{".wine"}},
     .files = {{".config/heroic/legendaryConfig/legendary/installed.json", kLegendaryInstalled},
               {".config/heroic/GamesConfig/Jazz2.json",
                HeroicGamesConfig("Jazz2",
                                  "$HOME/Games/Heroic/Prefixes/Jazz Jackrabbit 2 Collection")}},
     .refusal = {"Heroic lists the game with the prefix $HOME/Games/Heroic/Prefixes/Jazz "
                 "Jackrabbit 2 Collection, which has no user.reg yet"}},
    {.name = "Heroic, an Amazon game through Nile, its prefix made",
     .prefixes = {{"Games/Heroic/Prefixes/Jazz Jackrabbit 2"}, {".wine"}},
     .files = {{".config/heroic/nile_config/nile/installed.json", kNileInstalled},
               {".config/heroic/GamesConfig/amzn1.adg.product.4b5c2a1e-0d3f-4e8a-9c71-"
                "2f6a8d3b0e15.json",
                HeroicGamesConfig("amzn1.adg.product.4b5c2a1e-0d3f-4e8a-9c71-2f6a8d3b0e15",
                                  "$HOME/Games/Heroic/Prefixes/Jazz Jackrabbit 2")},
               {"Games/Heroic/Jazz Jackrabbit 2/Jazz2.exe", "MZ"}},
     .saved_in = "Games/Heroic/Prefixes/Jazz Jackrabbit 2"},
    {.name = "Heroic (Flatpak), a ZOOM game, its prefix made",
     .prefixes = {{"Games/Heroic/Prefixes/JJ2"}, {".wine"}},
     .files = {{".var/app/com.heroicgameslauncher.hgl/config/heroic/zoom_store/installed.json",
                kZoomInstalled},
               {".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/"
                "jazz-jackrabbit-2-collection.json",
                HeroicGamesConfig("jazz-jackrabbit-2-collection",
                                  "$HOME/Games/Heroic/Prefixes/JJ2")}},
     .saved_in = "Games/Heroic/Prefixes/JJ2"},
    {.name = "Steam, a game added by hand never run, bytes after the end mark: refused",
     .prefixes = {{".wine"}},
     .files = {{".local/share/Steam/userdata/12345678/config/shortcuts.vdf",
                WithStaleTail(SteamShortcuts(
                    {{3000000005, "Jazz Jackrabbit 2", "\"$HOME/Games/JJ2/Jazz2.exe\""}}))}},
     .refusal = {"Steam (Proton) lists the game with the prefix "
                 "$HOME/.local/share/Steam/steamapps/compatdata/3000000005/pfx, which has no "
                 "user.reg yet"}},
    {.name = "Steam, a game added by hand without appid: Steam's id for it, never compatdata/0",
     .prefixes = {{".local/share/Steam/steamapps/compatdata/4288530800/pfx"},
                  {".local/share/Steam/steamapps/compatdata/0/pfx"}},
     .files = {{".local/share/Steam/userdata/12345678/config/shortcuts.vdf",
                SteamShortcuts({{std::nullopt, "Jazz Jackrabbit 2",
                                 "\"/media/games/Jazz Jackrabbit 2/Jazz2.exe\""}})}},
     .saved_in = ".local/share/Steam/steamapps/compatdata/4288530800/pfx"},
    {.name = "Steam (Snap) in snapd's hidden home, a game added by hand",
     .prefixes =
         {{".snap/data/steam/common/.local/share/Steam/steamapps/compatdata/3000000004/pfx"},
          {".wine"}},
     .files = {{".snap/data/steam/common/.local/share/Steam/userdata/1/config/shortcuts.vdf",
                SteamShortcuts({{3000000004, "JJ2", "\"$HOME/Games/JJ2/Jazz2.exe\""}})}},
     .saved_in = ".snap/data/steam/common/.local/share/Steam/steamapps/compatdata/3000000004/pfx"},
    // umu_run.py's setup_pfx makes "pfx" a link to the prefix itself, for Proton.
    {.name = "umu's default prefix",
     .prefixes = {{"Games/umu/umu-default", kGameKey}, {".wine"}},
     .links = {{"Games/umu/umu-default/pfx", "Games/umu/umu-default"}},
     .saved_in = "Games/umu/umu-default"},
    {.name = "Faugus Launcher, the prefix its games.json names",
     .prefixes = {{"Faugus/jazz-jackrabbit-2"}, {"Faugus/default"}, {".wine"}},
     .files = {{".local/share/faugus-launcher/games.json", kFaugusGames}},
     .links = {{"Faugus/jazz-jackrabbit-2/pfx", "Faugus/jazz-jackrabbit-2"}},
     .saved_in = "Faugus/jazz-jackrabbit-2"},
    // Flathub's org.winehq.Wine.yml runs Wine with --env=WINEPREFIX=/var/data/wine, its data
    // folder.
    {.name = "Flathub's Wine",
     .prefixes = {{".var/app/org.winehq.Wine/data/wine", {}, "Games/Jazz2/Jazz2.exe"}, {".wine"}},
     .saved_in = ".var/app/org.winehq.Wine/data/wine"},
    // CrossOver reads ~/.cxoffice/cxoffice.conf after its own etc/cxoffice.conf.
    {.name = "CrossOver, its bottles moved by BottleDir",
     .prefixes = {{"CrossOver Bottles/Jazz Jackrabbit 2", {}, "Program Files (x86)/JJ2/Jazz2.exe"},
                  {".wine"}},
     .files = {{".cxoffice/cxoffice.conf", kCrossOverConf}},
     .saved_in = "CrossOver Bottles/Jazz Jackrabbit 2"},
};

// gtest prints a case by its name rather than by its bytes.
[[maybe_unused]] void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

// Puts the home's real path into a text from the table, for files to be written and for messages
// to be compared. Only the bare form is replaced: "${HOME}" in kCrossOverConf does not match and
// is left for the search to expand, as CrossOver would. The row for a Steam game without an appid
// uses /media/games instead, because Steam works out the id from the program's path and the name,
// and a path that hung on the home could not have one fixed id in the table.
std::string WithHome(std::string text, const fs::path &home)
{
    // Starts again from the beginning after each replacement, so the loop ends only if the home's
    // own path does not contain "$HOME". The 5 below is the length of that word.
    for (std::size_t at = text.find("$HOME"); at != std::string::npos; at = text.find("$HOME"))
        text.replace(at, 5, home.string());
    return text;
}

// Builds the row's home on the disk and sets its environment. It returns nothing because gtest's
// ASSERT macros need a void function; when one fails, only Place is left, with the failure
// recorded. The prefixes must come first and the permissions last, for the reasons given at each.
void Place(const FakeHome &home, const Case &c)
{
    // First, as the files and links that follow may lie inside these folders.
    for (const Placed &placed : c.prefixes) {
        const fs::path prefix = home.addPrefix(placed.where);
        // The file is read and written back whole with the section at its end. The "\n" in between
        // makes sure that the section's header starts a line of its own, which a registry file
        // needs.
        if (!placed.section.empty())
            home.writeFile(placed.where + "/user.reg",
                           furnelle::test::ReadFile(prefix / "user.reg") + "\n" + placed.section);
        if (!placed.program.empty())
            home.writeFile(placed.where + "/drive_c/" + placed.program, "MZ");
        // Last for each prefix, because writing user.reg above sets its time to now. With
        // minutes_old = 60 the file looks an hour old, which is what "newest first" in the
        // expected lists is measured by.
        fs::last_write_time(prefix / "user.reg", fs::file_time_type::clock::now() -
                                                     std::chrono::minutes(placed.minutes_old));
    }
    // The replacement changes the length of the text, which even the binary shortcuts.vdf bears:
    // its strings end in a zero byte and carry no length.
    for (const auto &[file, text] : c.files)
        home.writeFile(file, WithHome(text, home.path()));
    for (const std::string &fifo : c.fifos)
        home.addFifo(fifo);
    for (const auto &[link, target] : c.links) {
        // The link needs its parent folder: ~/.steam does not exist until this makes it. Where the
        // folder is already there, as with umu's prefix, this does nothing.
        fs::create_directories((home.path() / link).parent_path());
        // The target comes first and the link second, both as full paths, so the link does not
        // depend on the folder it is in. For umu the target is the link's own parent, which makes
        // a loop: pfx/pfx/pfx goes on for ever, and a search that followed links without a limit
        // would not come back.
        fs::create_directory_symlink(home.path() / target, home.path() / link);
    }
    if (!c.database.empty()) {
        const fs::path file = home.path() / c.database;
        // SQLite makes the database file when it opens it, but not the folders above it.
        fs::create_directories(file.parent_path());
        sqlite3 *database = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
        // Runs all the statements in one call, the schema first so that the table is there for the
        // row's INSERT. The result is kept rather than checked at once, so that the database is
        // closed whether or not the statements worked.
        const int status =
            sqlite3_exec(database, WithHome(kLutrisSchema + c.sql, home.path()).c_str(), nullptr,
                         nullptr, nullptr);
        // Must come before the search runs. In WAL mode, closing the last connection moves the log
        // into pga.db and removes the -wal and -shm files, so the search finds pga.db alone, and
        // any such file found afterwards was made by the search.
        sqlite3_close(database);
        ASSERT_EQ(status, SQLITE_OK) << c.sql;
    }
    // Set for the whole process, which is where the search reads it; the 1 replaces a value that
    // is already there. An empty field does not touch the variable here.
    if (!c.wineprefix.empty())
        setenv("WINEPREFIX", (home.path() / c.wineprefix).c_str(), 1);
    // After everything else, since nothing more could be made inside the folder once its mode is
    // 000. In the row that uses this, the folder holds a prefix that had to be written first.
    if (!c.unreadable.empty())
        fs::permissions(home.path() / c.unreadable, fs::perms::none);
}

// Tries the folder instead of reading its mode, because a process with enough rights, such as
// root, can open one of mode 000. Every failure gives false, whatever its cause, so it answers
// only for a folder known to exist.
bool CanOpen(const fs::path &folder)
{
    DIR *dir = opendir(folder.c_str());
    if (dir)
        closedir(dir);
    return dir != nullptr;
}

// Holds nothing in common: each row builds its own FakeHome in the test's body, so the rows do not
// depend on their order.
class GamePrefix : public testing::TestWithParam<Case> {};

// Builds the home, lets Locate decide once, then checks that nothing was written and that the
// outcome is the row's. Locate returns a Destination or a Choice, or throws, and the test turns
// these into two pointers and a text so that a wrong kind of outcome fails with a message that
// says what came instead.
TEST_P(GamePrefix, GoesWhereTheGameIsOrAsks)
{
    const Case &c = GetParam();
    FakeHome home;
    Place(home, c);
    // Taken after Place, so that it holds the row's own files and only what the search adds or
    // removes makes a difference.
    const auto before = home.listing();

    // Stays empty when Locate throws, which is how a refusal is told from both kinds of answer
    // below.
    std::optional<std::variant<profile::Destination, Choice>> located;
    std::string refusal;
    {
        // Lives only as long as this block, which holds the probe and the search, so that both
        // meet the folder's mode under the same conditions.
        furnelle::test::PermissionBitsOnly as_anyone;
        // Probed after as_anyone is in place, as its effect is what counts. If the folder still
        // opens, the search would see the key in the prefix inside it too and have two to choose
        // from, and the row would fail for a reason that lies in the machine, so it is skipped.
        // Rows without an unreadable folder run everywhere.
        if (!c.unreadable.empty() && CanOpen(home.path() / c.unreadable))
            GTEST_SKIP() << "this process reads folders of mode 000 even without "
                            "CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH";
        // Only RegistryError counts as a refusal. Any other exception leaves the test's body, and
        // gtest reports it as a failure.
        try {
            located = profile::prefix::Locate();
        } catch (const profile::RegistryError &error) {
            // Copied into a string, because the text that what() points to need not outlive the
            // exception.
            refusal = error.what();
        }
    }
    // Checked before the outcomes part ways, as the first of them returns early, so it holds for
    // saves, questions and refusals alike. For the row in WAL mode it is the main point: reading
    // such a database the usual way makes files beside it.
    EXPECT_EQ(home.listing(), before) << "the search wrote something";
    // get_if gives null when the variant holds the other type, and an empty `located` gives null
    // for both. So at most one of the two pointers is set, and neither after a refusal.
    const auto *destination = located ? std::get_if<profile::Destination>(&*located) : nullptr;
    const auto *choice = located ? std::get_if<Choice>(&*located) : nullptr;

    if (!c.saved_in.empty()) {
        // Checked before the pointer: once it is known that nothing was thrown, a null destination
        // on the next line means that Locate returned a Choice, so the message there can read
        // choice->reason.
        ASSERT_EQ(refusal, "");
        ASSERT_NE(destination, nullptr) << "asked: " << choice->reason;
        // Compares the path as it is written, without following links. In the row with
        // ~/.steam/steam the answer has to be the one through .local/share/Steam, not merely the
        // same folder.
        EXPECT_EQ(destination->prefix, home.path() / c.saved_in);
        // The home was made by this process, so the owner that the search reports must be the user
        // it runs as.
        EXPECT_EQ(destination->owner, geteuid());
        return;
    }

    // A failure here would mean a save into a prefix the row does not allow. The message reads
    // `destination` only when the check fails, and then it is not null.
    ASSERT_EQ(destination, nullptr)
        << "decided on " << destination->prefix << " though the game may not be there";
    // The text to check is the exception's or, where the player is asked, the reason in the
    // Choice; the checks at the end are the same for both.
    std::string said = refusal;
    if (c.asks) {
        // Fatal, since `choice` is read below. The usual cause of a failure is a refusal, so its
        // text is printed.
        ASSERT_NE(choice, nullptr) << "refused where the player could choose: " << refusal;
        std::vector<fs::path> offered;
        for (const std::string &where : c.offered)
            offered.push_back(home.path() / where);
        std::vector<fs::path> candidates;
        for (const profile::prefix::Candidate &candidate : choice->candidates)
            candidates.push_back(candidate.path);
        // Compares the number, the paths and the order at once. For "only the game's key in two
        // prefixes", that is PlayOnLinux's (5 minutes old), Heroic's (20 minutes old), then
        // ~/.wine at the end whatever its age.
        EXPECT_EQ(candidates, offered);
        said = choice->reason;
    } else {
        // With no destination either, a null choice here means that Locate threw, so `said` keeps
        // the refusal's text.
        EXPECT_EQ(choice, nullptr) << "asked where a record decides: " << choice->reason;
    }
    // Where the last piece was found; the search for the next one begins there.
    std::size_t at = 0;
    for (const std::string &piece : c.refusal) {
        // Starts at the beginning of the last match and not after it, so pieces may overlap but
        // none may begin before the one listed ahead of it. After a miss `at` is npos, and a
        // search from npos finds nothing, so the later pieces of that row fail too: the first one
        // reported is the one to look at.
        at = said.find(WithHome(piece, home.path()), at);
        EXPECT_NE(at, std::string::npos) << piece << "\n not said in order in: " << said;
    }
    // Never the advice to make a prefix, which leads the next saves where the game never reads.
    EXPECT_EQ(said.find("winecfg"), std::string::npos) << said;
}

// CaseName makes the last part of each test's name, so one row can be run alone with a filter such
// as Homes/GamePrefix.GoesWhereTheGameIsOrAsks/umu_s_default_prefix.
INSTANTIATE_TEST_SUITE_P(Homes, GamePrefix, testing::ValuesIn(kCases), CaseName<Case>);

// Lutris's game files read as PyYAML's safe_load reads them, on the parser alone: which prefix
// each names, or none when PyYAML would not read it either.
struct YamlCase {
    // Bound by the same rule as the names in kCases: different from the others in its letters and
    // digits.
    const char *name;
    std::string yaml;
    // An empty string is not the same as none: it means that the file was read and names no
    // prefix, as in the row with the quoted "<<".
    std::optional<std::string> prefix; // none: the file is refused
};

// Tests that the parser sets a limit on merging. Without one it would spend its time and memory on
// the copies, and if it came through, it would find the prefix /nowhere where the row expects a
// refusal.
std::string LaughingMerges()
{
    // Each map merges ten of the one before: a few lines that would bring 10^8 pairs.
    std::string yaml = "l0: &l0 {prefix: /nowhere, exe: x}\n";
    // Upwards from 1, because YAML lets an alias name only an anchor that stands before it, and l0
    // is already written. Each level adds one line of text but makes the merged pairs ten times as
    // many.
    for (int level = 1; level <= 8; ++level) {
        const std::string before = "*l" + std::to_string(level - 1);
        // For level 1 the finished line is "l1: &l1 {<<: [*l0, *l0, ...]}", with ten aliases in
        // the list.
        yaml += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " {<<: [";
        // The comma goes before each alias but the first, so the list has no empty place at either
        // end.
        for (int i = 0; i < 10; ++i)
            yaml += (i ? ", " : "") + before;
        yaml += "]}\n";
    }
    // Merged into "game" so that the growth lies in the very map the prefix is read from, where
    // the parser cannot pass over it as it might an unused one.
    return yaml + "game:\n  <<: *l8\n";
}

// The rules for merging pull in different directions. In one list, <<: [*a, *b], the first map
// wins and gives /a; in two merge keys, <<: *a and then <<: *b, the later one wins and gives /b.
// The map's own key beats both, even when it is written before the merge. Only the parser sees
// these texts, so /a and /b need not exist.
const YamlCase kYamlCases[] = {
    {"a key given twice keeps the last", "game:\n  prefix: /a\n  prefix: /b\n", "/b"},
    {"a key of the map itself wins over a merged one",
     "d: &d {prefix: /a}\ngame:\n  prefix: /b\n  <<: *d\n", "/b"},
    {"of a list of merged maps, the first wins",
     "a: &a {prefix: /a}\nb: &b {prefix: /b}\ngame:\n  <<: [*a, *b]\n", "/a"},
    {"of two merge keys, the last wins",
     "a: &a {prefix: /a}\nb: &b {prefix: /b}\ngame:\n  <<: *a\n  <<: *b\n", "/b"},
    {"merges within merges", "a: &a {prefix: /a}\nb: &b {<<: *a}\ngame: {<<: *b}\n", "/a"},
    {"a quoted \"<<\" is a plain key", "a: &a {prefix: /a}\ngame:\n  '<<': *a\n", ""},
    {"a merge of a text is refused", "game:\n  <<: /a\n", std::nullopt},
    {"a merge of a list of texts is refused", "game:\n  <<: [/a]\n", std::nullopt},
    {"a map as a key is refused", "game:\n  ? {a: 1}\n  : /a\n", std::nullopt},
    {"merges that bring too many pairs are refused", LaughingMerges(), std::nullopt},
};

// gtest finds this through the type of the argument, so it must stay in the same namespace as
// YamlCase.
[[maybe_unused]] void PrintTo(const YamlCase &c, std::ostream *out)
{
    *out << c.name;
}

class LutrisYaml : public testing::TestWithParam<YamlCase> {};

// Needs no FakeHome: the parser takes the text and touches neither files nor the environment.
TEST_P(LutrisYaml, ReadsAsPyYamlDoes)
{
    const YamlCase &c = GetParam();
    const auto game = profile::prefix::ParseLutrisGame(c.yaml);
    // Fatal, and it compares both ways: a file read that should be refused fails, and so does one
    // refused that should be read. After it, a game that is there means that c.prefix holds a
    // value too, so it can be read below.
    ASSERT_EQ(game.has_value(), c.prefix.has_value());
    // Rows that expect a refusal are done at this point, as there is no prefix to compare.
    if (game) {
        EXPECT_EQ(game->prefix, *c.prefix);
    }
}

// Uses the same CaseName as above, made for the other type of row; all it needs from a row is a
// `name`.
INSTANTIATE_TEST_SUITE_P(Records, LutrisYaml, testing::ValuesIn(kYamlCases), CaseName<YamlCase>);

} // namespace
