// What the search finds from the records a player's setup leaves, read in small scratch homes
// without Wine: the prefixes that hold the game, the records of the game whose prefix is not made
// yet, and the records it skipped. Each record is written as its launcher's own code writes it,
// named beside it; a prefix is its user.reg, system.reg and drive_c, which is all the search
// looks at.
#include "case_name.h"
#include "fake_home.h"
#include "prefix/game_prefixes.h"
#include "prefix/lutris.h"
#include "prefix/prefix_files.h"
#include "steam_shortcuts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using furnelle::test::CaseName;
using furnelle::test::FakeHome;
using furnelle::test::SteamShortcut;
using furnelle::test::SteamShortcuts;

// The scratch home in a record's text. Not "$HOME", which some records hold as their own
// programs read it.
constexpr std::string_view kHome = "@HOME@";

const std::string kGameSection = "[Software\\\\Epic MegaGames\\\\Jazz Jackrabbit 2 Special "
                                 "Edition\\\\1.24\\\\Player0] 1700000000\n\"Name\"=\"Jazz\"\n";

struct Prefix {
    std::string where;        // relative to the home
    std::string program = {}; // a file made in its drive_c
    bool game_key = false;    // its user.reg has the game's key
};

// A big record, made once, when the case is set out.
using MakeText = std::string (*)();

struct Case {
    const char *name;
    std::vector<Prefix> prefixes = {};
    std::map<std::string, std::string> files = {}; // kHome in a text stands for the home
    std::map<std::string, MakeText> made = {};
    std::vector<std::string> fifos = {};
    std::map<std::string, std::string> links = {}; // link -> target, both relative to the home
    std::set<std::string> found = {};              // relative to the home
    std::vector<std::string> pending = {};         // one sentence says each, and no other is said
    std::set<std::string> unreadable = {};         // relative to the home
    std::map<std::string, std::string> environment = {}; // kHome in a value: the home
};

std::string WithHome(std::string text, const fs::path &home)
{
    for (std::size_t at = text.find(kHome); at != std::string::npos; at = text.find(kHome, at))
        text.replace(at, kHome.size(), home.string());
    return text;
}

void Write(const fs::path &file, const std::string &bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// What wineboot leaves that the search reads: the registry files and drive_c.
void MakePrefix(const fs::path &home, const Prefix &prefix)
{
    const fs::path folder = home / prefix.where;
    const std::string header = "WINE REGISTRY Version 2\n;; All keys relative to "
                               "\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
    Write(folder / "user.reg", header + (prefix.game_key ? "\n" + kGameSection : ""));
    Write(folder / "system.reg", "WINE REGISTRY Version 2\n;; All keys relative to "
                                 "\\\\Machine\n\n#arch=win64\n");
    fs::create_directories(folder / "drive_c/users");
    if (!prefix.program.empty())
        Write(folder / "drive_c" / prefix.program, "MZ");
}

// ---- Wine: winemenubuilder.c's write_desktop_entry. InvokeShellLinker calls it through
// write_menu_entry for a link in the Start Menu ($XDG_DATA_HOME/applications/wine/<its
// folders>/<name>.desktop), with the link's own Windows path as the program and no arguments;
// for a link on the user's desktop (into the prefix's desktop folder, which Wine links to the
// XDG one) with the link's target and arguments, and for one on the common desktop with the
// link again. Name is the link's file name without ".lnk". Wine 8 (Debian 12's) writes the
// prefix raw in quotes, then the program and the arguments through escape(), which puts two
// backslashes before each of the shell's reserved characters and doubles a backslash twice;
// the value is then read with the desktop entry's own escapes.
std::string Escaped8(std::string_view arg)
{
    std::string out;
    for (const char c : arg) {
        if (c == '\\')
            out += "\\\\\\\\";
        else if (std::string_view(" \t\n\"'><~|&;$*?#()`").find(c) != std::string_view::npos)
            out += std::string("\\\\") + c;
        else
            out += c;
    }
    return out;
}

// `arguments` none for a Start Menu entry, which has none; a desktop link's may be empty, and
// Wine 8 still writes the space before them.
std::string WineEntry8(const std::string &name, const std::string &prefix,
                       const std::string &program, std::optional<std::string> arguments,
                       const std::string &workdir)
{
    return "[Desktop Entry]\nName=" + name + "\nExec=env WINEPREFIX=\"" + prefix + "\" wine " +
           Escaped8(program) + (arguments ? " " + Escaped8(*arguments) : "") +
           "\nType=Application\nStartupNotify=true\nPath=" + workdir +
           "\nIcon=4F0A_Jazz2.0\nStartupWMClass=jazz2.exe\n";
}

// Newer Wine (since 9.x): env "WINEPREFIX=<WINECONFIGDIR's Unix name>", the program and any
// arguments each in double quotes, escape() putting two backslashes before `"`, "`" and "$"
// and doubling a backslash twice.
std::string WineEntry(const std::string &name, const std::string &prefix,
                      const std::string &program)
{
    std::string escaped;
    for (const char c : program) {
        if (c == '\\')
            escaped += "\\\\\\\\";
        else if (c == '"' || c == '`' || c == '$')
            escaped += std::string("\\\\") + c;
        else
            escaped += c;
    }
    return "[Desktop Entry]\nName=" + name + "\nExec=env \"WINEPREFIX=" + prefix + "\" wine \"" +
           escaped + "\"\nType=Application\nStartupNotify=true\nIcon=4F0A_Jazz2.0\n";
}

const std::string kGogMenuPath = ".local/share/applications/wine/Programs/GOG.com/Jazz "
                                 "Jackrabbit 2/Jazz Jackrabbit 2.desktop";
// The link GOG's installer makes for all users, as the Windows path winemenubuilder names it by.
const std::string kGogLink = "C:\\ProgramData\\Microsoft\\Windows\\Start "
                             "Menu\\Programs\\GOG.com\\Jazz Jackrabbit 2\\Jazz Jackrabbit "
                             "2.lnk";

// xdg-user-dirs-update's user-dirs.dirs, as it writes it for a German desktop.
const std::string kUserDirs = "# This file is written by xdg-user-dirs-update\n"
                              "# If you want to change or add directories, just edit the line "
                              "you're\n# interested in. All local changes will be retained on "
                              "the next run.\n"
                              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                              "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";

// ---- Steam: userdata/<user>/config/shortcuts.vdf (steam_shortcuts.h) and config/config.vdf,
// as the client writes them.

// Steam's config/config.vdf, in its text form (tabs, as the client writes it), with Proton
// chosen for one app in Properties, Compatibility, and Steam Play on for all other titles.
std::string SteamConfig(const std::string &app)
{
    return "\"InstallConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"Valve\"\n\t\t{\n\t\t\t\"Steam\"\n"
           "\t\t\t{\n\t\t\t\t\"AutoUpdateWindowEnabled\"\t\t\"0\"\n"
           "\t\t\t\t\"CompatToolMapping\"\n\t\t\t\t{\n"
           "\t\t\t\t\t\"0\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"name\"\t\t\"proton_experimental\"\n"
           "\t\t\t\t\t\t\"config\"\t\t\"\"\n\t\t\t\t\t\t\"priority\"\t\t\"75\"\n\t\t\t\t\t}\n"
           "\t\t\t\t\t\"" +
           app +
           "\"\n\t\t\t\t\t{\n\t\t\t\t\t\t\"name\"\t\t\"proton_9\"\n"
           "\t\t\t\t\t\t\"config\"\t\t\"\"\n\t\t\t\t\t\t\"priority\"\t\t\"250\"\n\t\t\t\t\t}\n"
           "\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
}

const std::string kShortcuts = ".local/share/Steam/userdata/12345678/config/shortcuts.vdf";
const std::string kSteamConfig = ".local/share/Steam/config/config.vdf";
const std::string kCompat = ".local/share/Steam/steamapps/compatdata/";

// A ROM manager's 3,000 games added by hand (Steam ROM Manager writes each with its emulator's
// command), the game last: 1.6 MB.
std::string ManyShortcuts()
{
    std::vector<SteamShortcut> shortcuts;
    for (std::uint32_t i = 0; i < 2999; ++i)
        shortcuts.push_back(
            {0x90000000u + i, "Game " + std::to_string(i) + " (USA, Europe) (Rev 1)",
             "\"/usr/bin/flatpak\"",
             "run org.libretro.RetroArch -L /home/player/.var/app/org.libretro.RetroArch/config/"
             "retroarch/cores/snes9x_libretro.so \"/home/player/Emulation/roms/snes/Game " +
                 std::to_string(i) +
                 " (USA, Europe) (Rev 1) [!] (Translated) (Hacked) (Enhanced Colours).sfc\" "
                 "--verbose --log-file /home/player/.cache/rom-manager/" +
                 std::to_string(i) + ".log"});
    shortcuts.push_back({3000000007, "Jazz Jackrabbit 2", "\"@HOME@/Games/JJ2/Jazz2.exe\""});
    return SteamShortcuts(shortcuts);
}

// ---- Heroic: GamesConfig/<app>.json and config.json as game_config.ts and config.ts write them
// (JSON.stringify with two spaces); gog_store/installed.json as its storeManagers/gog writes it.
std::string HeroicGogInstalled(const std::string &folder)
{
    return "{\n  \"installed\": [\n    {\n      \"platform\": \"windows\",\n      "
           "\"executable\": \"\",\n      \"install_path\": \"" +
           folder +
           "\",\n      \"install_size\": \"81.34 MiB\",\n      \"is_dlc\": false,\n      "
           "\"version\": \"1.24\",\n      \"appName\": \"1207658870\",\n      "
           "\"installedWithDLCs\": "
           "false,\n      \"language\": \"en-US\",\n      \"versionEtag\": \"\\\"3a7b\\\"\",\n     "
           " "
           "\"buildId\": \"52095557088617244\"\n    }\n  ]\n}";
}

const std::string kHeroicSharedPrefix =
    "{\n  \"defaultSettings\": {\n    \"checkUpdatesInterval\": "
    "10,\n    \"defaultInstallPath\": \"@HOME@/Games/Heroic\",\n"
    "    \"defaultWinePrefix\": \"@HOME@/Games/Heroic/Prefixes/"
    "default\",\n    \"winePrefix\": \"@HOME@/Wine/Heroic "
    "shared\",\n    \"wineVersion\": {}\n  },\n  \"version\": "
    "\"v0\"\n}";

// Heroic of today, the prefixes folder chosen in its settings.
const std::string kHeroicChosenFolder =
    "{\n  \"defaultSettings\": {\n    \"defaultInstallPath\": \"@HOME@/Games/Heroic\",\n"
    "    \"defaultWinePrefix\": \"@HOME@/Wine/Heroic\",\n    \"defaultWinePrefixDir\": "
    "\"@HOME@/Games/Heroic/Prefixes\",\n    \"winePrefix\": "
    "\"@HOME@/Games/Heroic/Prefixes/shared\",\n    \"wineVersion\": {}\n  },\n"
    "  \"version\": \"v0\"\n}";

// Heroic before defaultWinePrefixDir: its factory defaultWinePrefix and winePrefix were both
// Prefixes/default.
const std::string kHeroicOlder =
    "{\n  \"defaultSettings\": {\n    \"defaultInstallPath\": \"@HOME@/Games/Heroic\",\n"
    "    \"defaultWinePrefix\": \"@HOME@/Games/Heroic/Prefixes/default\",\n"
    "    \"winePrefix\": \"@HOME@/Games/Heroic/Prefixes/default\",\n    \"wineVersion\": {}\n"
    "  },\n  \"version\": \"v0\"\n}";

// Legendary's installed.json (Heroic's legendaryConfig/legendary) as its lfs/lgndry.py writes
// it (json.dump, indent 2, keys sorted), for a library of 1,500 games: 1.1 MB.
std::string ManyLegendaryGames()
{
    std::string json = "{";
    for (int i = 0; i < 1500; ++i) {
        const bool game = i == 1499;
        const std::string app = game ? "Jazz2" : "a" + std::to_string(100000 + i) + "f0e1d2c3";
        const std::string title = game ? "Jazz Jackrabbit 2" : "Game " + std::to_string(i);
        json += std::string(i ? "," : "") + "\n  \"" + app + "\": {\n    \"app_name\": \"" + app +
                "\",\n    \"base_urls\": [\n      \"https://epicgames-download1.akamaized.net/"
                "Builds/Org/o-a1b2c3/" +
                app + "/default\",\n      \"https://download.epicgames.com/Builds/Org/o-a1b2c3/" +
                app +
                "/default\"\n    ],\n    \"can_run_offline\": true,\n    \"egl_guid\": \"\",\n"
                "    \"executable\": \"" +
                (game ? "Jazz2.exe" : "Binaries/Win64/Game-Win64-Shipping.exe") +
                "\",\n    \"install_path\": \"@HOME@/Games/Heroic/" + title +
                "\",\n    \"install_size\": 1234567890,\n    \"install_tags\": [],\n"
                "    \"is_dlc\": false,\n    \"launch_parameters\": \"\",\n    \"manifest_path\": "
                "null,\n    \"needs_verification\": false,\n    \"platform\": \"Windows\",\n"
                "    \"prereq_info\": null,\n    \"requires_ot\": false,\n    \"save_path\": "
                "null,\n    \"title\": \"" +
                title + "\",\n    \"version\": \"1.0.0-CL-12345678\"\n  }";
    }
    return json + "\n}";
}

std::string HeroicGamesConfig(const std::string &app, const std::string &prefix)
{
    return "{\n  \"" + app + "\": {\n    \"autoInstallDxvk\": true,\n    \"winePrefix\": \"" +
           prefix +
           "\",\n    \"wineVersion\": {\n      \"bin\": \"/usr/bin/wine\",\n      "
           "\"name\": \"Wine Default - wine-8.0\",\n      \"type\": \"wine\"\n    }\n  },"
           "\n  \"version\": \"v0\",\n  \"explicit\": true\n}";
}

// ---- Lutris: games/<configpath>.yml as its util/yaml.py write_yaml_to_file writes it
// (PyYAML's safe_dump, default_flow_style False), which escapes U+00A0 as "\_", U+0085 as "\N",
// U+2028 as "\L" and U+2029 as "\P" in double quotes.
std::string LutrisGame(const std::string &escaped_folder)
{
    return "game:\n  exe: \"@HOME@/Games/" + escaped_folder +
           "/drive_c/Games/Jazz2/Jazz2.exe\"\n  prefix: \"@HOME@/Games/" + escaped_folder +
           "\"\nsystem: {}\nwine:\n  version: lutris-8.0\n";
}

std::string OverLimit()
{
    return {}; // made as a sparse file, below
}

const Case kCases[] = {
    // Wine's menu entries.
    {.name = "a GOG installer run in WINEPREFIX=~/.wine-gog: its menu entry names the prefix",
     .prefixes = {{".wine"}, {".wine-gog", "GOG Games/Jazz Jackrabbit 2/JAZZ2.EXE"}},
     .files = {{kGogMenuPath,
                WineEntry8("Jazz Jackrabbit 2", "@HOME@/.wine-gog", kGogLink, std::nullopt,
                           "@HOME@/.wine-gog/dosdevices/c:/GOG Games/Jazz Jackrabbit 2")}},
     .found = {".wine-gog"}},
    {.name = "a menu entry of newer Wine, the prefix's name with spaces and a dollar",
     .prefixes = {{"Wine prefixes/GOG $1"}},
     .files = {{kGogMenuPath,
                WineEntry("Jazz Jackrabbit 2", "@HOME@/Wine prefixes/GOG $1", kGogLink)}},
     .found = {"Wine prefixes/GOG $1"}},
    {.name = "a desktop file in the desktop folder user-dirs.dirs names, of a link to the program",
     .prefixes = {{".wine-jj2"}},
     .files = {{".config/user-dirs.dirs", kUserDirs},
               {"Schreibtisch/JJ2 (Plus).desktop",
                WineEntry8("JJ2 (Plus)", "@HOME@/.wine-jj2", "C:\\Games\\Jazz2\\Jazz2.exe",
                           "-windowed", "@HOME@/.wine-jj2/dosdevices/c:/Games/Jazz2")}},
     .found = {".wine-jj2"}},
    {.name = "a desktop file of a link on the common desktop, Wine 8's link again",
     .prefixes = {{".wine-jj2"}},
     .files = {{"Desktop/Jazz Jackrabbit 2.desktop",
                WineEntry8("Jazz Jackrabbit 2", "@HOME@/.wine-jj2",
                           "C:\\users\\Public\\Desktop\\Jazz Jackrabbit 2.lnk", std::nullopt,
                           "@HOME@/.wine-jj2/dosdevices/c:/Games/Jazz2")}},
     .found = {".wine-jj2"}},
    {.name = "a menu entry of another program: its prefix is looked into, not taken",
     .prefixes = {{".wine-apps"}},
     .files = {{".local/share/applications/wine/Programs/Notepad++/Notepad++.desktop",
                WineEntry8("Notepad++", "@HOME@/.wine-apps",
                           "C:\\ProgramData\\Microsoft\\Windows\\Start "
                           "Menu\\Programs\\Notepad++\\Notepad++.lnk",
                           std::nullopt,
                           "@HOME@/.wine-apps/dosdevices/c:/Program Files/Notepad++")}}},
    {.name = "a menu entry left from a prefix removed since tells nothing",
     .prefixes = {{".wine"}},
     .files = {{kGogMenuPath, WineEntry8("Jazz Jackrabbit 2", "@HOME@/.wine-gog", kGogLink,
                                         std::nullopt, "@HOME@")}}},
    {.name = "the menu's folders linked in a loop, the entry among them",
     .prefixes = {{".wine-gog"}},
     .files = {{".local/share/applications/wine/Programs/Jazz Jackrabbit 2.desktop",
                WineEntry8("Jazz Jackrabbit 2", "@HOME@/.wine-gog", kGogLink, std::nullopt,
                           "@HOME@")}},
     .links = {{".local/share/applications/wine/Programs/a", ".local/share/applications/wine"},
               {".local/share/applications/wine/Programs/b", ".local/share/applications/wine"}},
     .found = {".wine-gog"}},
    {.name = "a menu entry that is not a desktop entry is skipped",
     .files = {{kGogMenuPath, "Name=Jazz Jackrabbit 2\nExec=env WINEPREFIX=\"/x\" wine y\n"}},
     .unreadable = {kGogMenuPath}},

    // Steam's games added by hand.
    {.name = "Steam: launch options set STEAM_COMPAT_DATA_PATH for Proton",
     .prefixes = {{"Proton prefixes/jj2/pfx"}},
     .files = {{kSteamConfig, SteamConfig("3000000001")},
               {kShortcuts,
                SteamShortcuts({{3000000001, "Jazz Jackrabbit 2", "\"@HOME@/Games/JJ2/Jazz2.exe\"",
                                 "STEAM_COMPAT_DATA_PATH=\"$HOME/Proton prefixes/jj2\" "
                                 "%command%"}})}},
     .found = {"Proton prefixes/jj2/pfx"}},
    {.name = "Steam: Proton sets WINEPREFIX itself, whatever the launch options say",
     .prefixes = {{".local/share/Steam/steamapps/compatdata/3000000001/pfx"}, {".wine-jj2"}},
     .files = {{kSteamConfig, SteamConfig("3000000001")},
               {kShortcuts, SteamShortcuts({{3000000001, "JJ2", "\"@HOME@/Games/JJ2/Jazz2.exe\"",
                                             "WINEPREFIX=@HOME@/.wine-jj2 %command%"}})}},
     .found = {".local/share/Steam/steamapps/compatdata/3000000001/pfx"}},
    {.name = "Steam: Wine run by hand in the WINEPREFIX of the launch options",
     .prefixes = {{".wine"}, {".wine-jj2"}},
     .files = {{kShortcuts, SteamShortcuts({{3000000002, "JJ2", "\"/usr/bin/wine\"",
                                             "WINEPREFIX=~/.wine-jj2 gamemoderun %command% "
                                             "\"C:\\Games\\Jazz2\\Jazz2.exe\""}})}},
     .found = {".wine-jj2"}},
    {.name = "Steam: launch options that set the prefix past following",
     .prefixes = {{".wine"}},
     .files = {{kSteamConfig, SteamConfig("3000000001")},
               {kShortcuts,
                SteamShortcuts({{3000000001, "Jazz Jackrabbit 2", "\"@HOME@/Games/JJ2/Jazz2.exe\"",
                                 "STEAM_COMPAT_DATA_PATH=$XDG_DATA_HOME/jj2 "
                                 "%command%"}})}},
     .pending = {"launch options that set STEAM_COMPAT_DATA_PATH in a way Furnelle cannot "
                 "follow"}},
    {.name = "Steam: Proton chosen, never run: its compatdata is the prefix to be made",
     .prefixes = {{".wine"}},
     .files = {{kSteamConfig, SteamConfig("3000000001")},
               {kShortcuts, SteamShortcuts({{3000000001, "Jazz Jackrabbit 2",
                                             "\"@HOME@/Games/JJ2/Jazz2.exe\""}})}},
     .pending = {"@HOME@/" + kCompat + "3000000001/pfx, which has no user.reg yet"}},
    {.name = "Steam: Heroic's Add to Steam starts Heroic, which has no Proton prefix",
     .prefixes = {{".wine"}},
     .files = {{kSteamConfig, SteamConfig("1")},
               {kShortcuts,
                SteamShortcuts({{3123456789, "Jazz Jackrabbit 2", "\"flatpak\"",
                                 "run com.heroicgameslauncher.hgl --no-gui --no-sandbox "
                                 "\"heroic://launch/gog/1207658870\""}})}}},
    {.name = "Steam: Lutris's Add to Steam starts Lutris, which has no Proton prefix",
     .prefixes = {{".wine"}},
     .files = {{kShortcuts, SteamShortcuts({{3234567890, "Jazz Jackrabbit 2", "\"/usr/bin/lutris\"",
                                             "lutris:rungameid/3"}})}}},

    {.name = "Steam: a Windows program with no tool chosen runs without Proton, in no prefix",
     .prefixes = {{".wine"}},
     .files = {{kShortcuts, SteamShortcuts({{3000000001, "Jazz Jackrabbit 2",
                                             "\"@HOME@/Games/JJ2/Jazz2.exe\""}})}},
     .pending = {"no compatibility tool is chosen for it, so Steam starts it without Proton"}},
    {.name = "Steam: a tool chosen once, then taken back, left its prefix in compatdata",
     .prefixes = {{".wine"}, {kCompat + "3000000001/pfx"}},
     .files = {{kShortcuts, SteamShortcuts({{3000000001, "Jazz Jackrabbit 2",
                                             "\"@HOME@/Games/JJ2/Jazz2.exe\""}})}},
     .found = {kCompat + "3000000001/pfx"}},
    // Heroic's games without a prefix of their own.
    {.name = "Heroic: a game without winePrefix runs in config.json's shared prefix",
     .prefixes = {{"Wine/Heroic shared"}, {"Games/Heroic/Prefixes/default"}},
     .files = {{".config/heroic/config.json", kHeroicSharedPrefix},
               {".config/heroic/gog_store/installed.json",
                HeroicGogInstalled("@HOME@/Games/Heroic/Jazz Jackrabbit 2")},
               {"Games/Heroic/Jazz Jackrabbit 2/Jazz2.exe", "MZ"}},
     .found = {"Wine/Heroic shared"}},
    // Heroic writes config.json with its factory settings when it first starts: the shared
    // winePrefix is Prefixes/shared in config.ts's getFactoryDefaults of today, Prefixes/default
    // before, and which Heroic will write it cannot be known.
    {.name = "Heroic: a game never started, without config.json, in either factory prefix",
     .prefixes = {{".wine"}},
     .files = {{".config/heroic/gog_store/installed.json",
                HeroicGogInstalled("@HOME@/Games/Heroic/Jazz Jackrabbit 2")},
               {"Games/Heroic/Jazz Jackrabbit 2/Jazz2.exe", "MZ"}},
     .pending = {"Heroic lists the game with the prefix @HOME@/Games/Heroic/Prefixes/shared, "
                 "which has no user.reg yet",
                 "Heroic lists the game with the prefix @HOME@/Games/Heroic/Prefixes/default, "
                 "which has no user.reg yet"}},
    // The install dialog (InstallModal's WineSettings) makes each game's prefix in
    // `${defaultWinePrefix}/${folder_name}`; defaultWinePrefixDir stays as the factory wrote it.
    {.name = "Heroic: a prefix left in the prefixes folder the player chose, defaultWinePrefix",
     .prefixes = {{"Wine/Heroic/Jazz Jackrabbit 2", "GOG Games/Jazz Jackrabbit 2/Jazz2.exe"}},
     .files = {{".config/heroic/config.json", kHeroicChosenFolder}},
     .found = {"Wine/Heroic/Jazz Jackrabbit 2"}},
    {.name = "Heroic before defaultWinePrefixDir: the game's prefix in default/<folder name>",
     .prefixes = {{"Games/Heroic/Prefixes/default/Jazz Jackrabbit 2",
                   "GOG Games/Jazz Jackrabbit 2/Jazz2.exe"}},
     .files = {{".config/heroic/config.json", kHeroicOlder}},
     .found = {"Games/Heroic/Prefixes/default/Jazz Jackrabbit 2"}},

    // Lutris's escapes of PyYAML's emitter.
    {.name = "Lutris: a no-break space, \\_",
     .prefixes = {{"Games/Jazz\u00a0Jackrabbit 2"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                LutrisGame("Jazz\\_Jackrabbit 2")}},
     .found = {"Games/Jazz\u00a0Jackrabbit 2"}},
    {.name = "Lutris: a next line, \\N",
     .prefixes = {{"Games/Jazz\u0085Jackrabbit 2"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                LutrisGame("Jazz\\NJackrabbit 2")}},
     .found = {"Games/Jazz\u0085Jackrabbit 2"}},
    {.name = "Lutris: a line separator, \\L",
     .prefixes = {{"Games/Jazz\u2028Jackrabbit 2"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                LutrisGame("Jazz\\LJackrabbit 2")}},
     .found = {"Games/Jazz\u2028Jackrabbit 2"}},
    {.name = "Lutris: a paragraph separator, \\P",
     .prefixes = {{"Games/Jazz\u2029Jackrabbit 2"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                LutrisGame("Jazz\\PJackrabbit 2")}},
     .found = {"Games/Jazz\u2029Jackrabbit 2"}},
    {.name = "Lutris: \\_ beside a character of two bytes",
     .prefixes = {{"Games/Gry\u00a0\u00e9"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                "game:\n  exe: Jazz2.exe\n  prefix: \"@HOME@/Games/Gry\\_\\xE9\"\nsystem: {}\n"}},
     .found = {"Games/Gry\u00a0\u00e9"}},
    {.name = "Lutris: a file that is not UTF-8 is skipped, as PyYAML refuses it",
     .prefixes = {{"Games/jj2"}},
     .files = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml",
                "game:\n  exe: Jazz2.exe\n  prefix: @HOME@/Games/jj2\n# caf\xe9\n"}},
     .unreadable = {".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml"}},

    // Records of any size their launchers write.
    {.name = "Steam: 3,000 games added by hand, the game last",
     .prefixes = {{".local/share/Steam/steamapps/compatdata/3000000007/pfx"}},
     .made = {{kShortcuts, ManyShortcuts}},
     .found = {".local/share/Steam/steamapps/compatdata/3000000007/pfx"}},
    {.name = "Heroic: Legendary's list of 1,500 Epic games",
     .prefixes = {{"Games/Heroic/Prefixes/Jazz Jackrabbit 2"}},
     .files = {{".config/heroic/GamesConfig/Jazz2.json",
                HeroicGamesConfig("Jazz2", "@HOME@/Games/Heroic/Prefixes/Jazz Jackrabbit 2")}},
     .made = {{".config/heroic/legendaryConfig/legendary/installed.json", ManyLegendaryGames}},
     .found = {"Games/Heroic/Prefixes/Jazz Jackrabbit 2"}},
    {.name = "a record far larger than any launcher writes is skipped, unread",
     .prefixes = {{".wine"}},
     .made = {{".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml", OverLimit}},
     .unreadable = {".local/share/lutris/games/jazz-jackrabbit-2-1700000000.yml"}},
    {.name = "a FIFO in a record's place is skipped, never waited on",
     .prefixes = {{".wine"}},
     .fifos = {kShortcuts, ".config/heroic/config.json"},
     .unreadable = {kShortcuts, ".config/heroic/config.json"}},
    {.name = "$XDG_DATA_HOME moves the menu entries with the launchers' data",
     .prefixes = {{".wine-gog"}},
     .files = {{"Data/applications/wine/Programs/Jazz Jackrabbit 2.desktop",
                WineEntry8("Jazz Jackrabbit 2", "@HOME@/.wine-gog", kGogLink, std::nullopt,
                           "@HOME@")}},
     .found = {".wine-gog"},
     .environment = {{"XDG_DATA_HOME", "@HOME@/Data"}}},
};

[[maybe_unused]] void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

std::set<std::string> Relative(const std::vector<fs::path> &paths, const fs::path &home)
{
    std::set<std::string> relative;
    for (const fs::path &path : paths)
        relative.insert(fs::relative(path, home).string());
    return relative;
}

class LauncherRecordsTest : public testing::TestWithParam<Case> {};

TEST_P(LauncherRecordsTest, FindsWhatTheRecordsSay)
{
    const Case &c = GetParam();
    FakeHome home;
    for (const auto &[name, value] : c.environment)
        setenv(name.c_str(), WithHome(value, home.path()).c_str(), 1);
    for (const Prefix &prefix : c.prefixes)
        MakePrefix(home.path(), prefix);
    for (const auto &[file, text] : c.files)
        Write(home.path() / file, WithHome(text, home.path()));
    for (const auto &[file, make] : c.made) {
        const fs::path path = home.path() / file;
        Write(path, WithHome(make(), home.path()));
        if (make == OverLimit)
            fs::resize_file(path, profile::prefix::RecordLimit() + 1);
    }
    for (const auto &[link, target] : c.links) {
        fs::create_directories((home.path() / link).parent_path());
        fs::create_directory_symlink(home.path() / target, home.path() / link);
    }
    for (const std::string &fifo : c.fifos) {
        fs::create_directories((home.path() / fifo).parent_path());
        ASSERT_EQ(mkfifo((home.path() / fifo).c_str(), 0600), 0) << fifo;
    }

    const profile::prefix::GameSearch search = profile::prefix::SearchGamePrefixes(home.path());
    for (const auto &[name, value] : c.environment)
        unsetenv(name.c_str());

    std::vector<fs::path> found;
    for (const profile::prefix::GamePrefix &prefix : search.found)
        found.push_back(prefix.path);
    EXPECT_EQ(Relative(found, home.path()), c.found);
    std::string pending;
    for (const std::string &sentence : search.pending)
        pending += sentence + "\n";
    EXPECT_EQ(search.pending.size(), c.pending.size()) << pending;
    for (const std::string &piece : c.pending)
        EXPECT_NE(pending.find(WithHome(piece, home.path())), std::string::npos)
            << piece << "\n not in:\n"
            << pending;
    EXPECT_EQ(Relative(search.unreadable, home.path()), c.unreadable);
}

INSTANTIATE_TEST_SUITE_P(Homes, LauncherRecordsTest, testing::ValuesIn(kCases), CaseName<Case>);

} // namespace
