#include "prefix_places.h"

#include "bottles.h"
#include "crossover.h"
#include "faugus.h"
#include "heroic.h"
#include "lutris.h"
#include "minigalaxy.h"
#include "steam.h"
#include "wine_menus.h"

#include <array>

namespace profile::prefix {

namespace {

// Real folders come before the links that launchers make to them (~/.steam/steam links to
// ~/.local/share/Steam), so that a prefix is named where it really is.
constexpr std::array kPlaces{
    PrefixPlace{"Wine", "~/.wine"},
    // Flathub's Wine sets WINEPREFIX=/var/data/wine, its own data folder (org.winehq.Wine.yml).
    PrefixPlace{"Wine (Flatpak)", "~/.var/app/org.winehq.Wine/data/wine"},
    PrefixPlace{"Wine (menu entries)", "$XDG_DATA_HOME/applications/wine", ReadWineMenuRecords,
                "$XDG_CONFIG_HOME"},
    PrefixPlace{"winetricks", "$XDG_DATA_HOME/wineprefixes/*"},
    PrefixPlace{"Lutris", "$XDG_DATA_HOME/lutris", ReadLutrisRecords, "$XDG_CONFIG_HOME/lutris"},
    PrefixPlace{"Lutris (Flatpak)", "~/.var/app/net.lutris.Lutris/data/lutris", ReadLutrisRecords,
                "~/.var/app/net.lutris.Lutris/config/lutris"},
    PrefixPlace{"Lutris", "~/Games/*"},
    PrefixPlace{"Heroic", "$XDG_CONFIG_HOME/heroic", ReadHeroicRecords},
    PrefixPlace{"Heroic (Flatpak)", "~/.var/app/com.heroicgameslauncher.hgl/config/heroic",
                ReadHeroicRecords},
    PrefixPlace{"Bottles", "$XDG_DATA_HOME/bottles", ReadBottlesRecords},
    PrefixPlace{"Bottles (Flatpak)", "~/.var/app/com.usebottles.bottles/data/bottles",
                ReadBottlesRecords},
    PrefixPlace{"PlayOnLinux", "~/.PlayOnLinux/wineprefix/*"},
    PrefixPlace{"CrossOver", "~/.cxoffice/*"},
    PrefixPlace{"Minigalaxy", "$XDG_CONFIG_HOME/minigalaxy", ReadMinigalaxyRecords},
    PrefixPlace{"Minigalaxy (Flatpak)",
                "~/.var/app/io.github.sharkwouter.Minigalaxy/config/minigalaxy",
                ReadMinigalaxyRecords},
    // umu-launcher without WINEPREFIX: ~/Games/umu/$GAMEID, "umu-default" when GAMEID is unset
    // (umu_run.py's check_env).
    PrefixPlace{"umu", "~/Games/umu/*"},
    PrefixPlace{"Faugus Launcher", "$XDG_DATA_HOME/faugus-launcher", ReadFaugusRecords,
                "$XDG_CONFIG_HOME/faugus-launcher"},
    PrefixPlace{"Faugus Launcher (Flatpak)",
                "~/.var/app/io.github.Faugus.faugus-launcher/data/faugus-launcher",
                ReadFaugusRecords,
                "~/.var/app/io.github.Faugus.faugus-launcher/config/faugus-launcher"},
    PrefixPlace{"CrossOver", "~/.cxoffice/cxoffice.conf", ReadCrossOverRecords},
    PrefixPlace{"Steam (Proton)", "$XDG_DATA_HOME/Steam", ReadSteamRecords},
    PrefixPlace{"Steam (Proton)", "~/.steam/debian-installation", ReadSteamRecords},
    PrefixPlace{"Steam (Proton)", "~/.steam/steam", ReadSteamRecords},
    PrefixPlace{"Steam (Proton, Flatpak)", "~/.var/app/com.valvesoftware.Steam/.local/share/Steam",
                ReadSteamRecords},
    PrefixPlace{"Steam (Proton, Snap)", "~/snap/steam/common/.local/share/Steam", ReadSteamRecords},
    // snapd's hidden-snap-folder moves ~/snap/<snap> to ~/.snap/data/<snap>.
    PrefixPlace{"Steam (Proton, Snap)", "~/.snap/data/steam/common/.local/share/Steam",
                ReadSteamRecords},
    PrefixPlace{"CrossOver (macOS)", "~/Library/Application Support/CrossOver/Bottles/*"},
    PrefixPlace{"Whisky (macOS)", "~/Library/Containers/com.isaacmarovitz.Whisky/Bottles/*"},
    PrefixPlace{"PlayOnMac (macOS)", "~/Library/PlayOnMac/wineprefix/*"},
};

// Wine's own folders, the folders GOG's installers and Galaxy use, and C:\ itself for a game
// unpacked to a folder of its own (C:\Jazz2).
constexpr std::array<std::string_view, 7> kInstallFolders{
    "",
    "Games",
    "GOG Games",
    "Program Files",
    "Program Files (x86)",
    "Program Files/GOG Galaxy/Games",
    "Program Files (x86)/GOG Galaxy/Games",
};

constexpr std::array<std::string_view, 7> kWineFolders{
    "windows",           "users",
    "ProgramData",       "Common Files",
    "Internet Explorer", "Windows Media Player",
    "Windows NT",
};

} // namespace

std::span<const PrefixPlace> PrefixPlaces()
{
    return kPlaces;
}

std::span<const std::string_view> InstallFolders()
{
    return kInstallFolders;
}

std::span<const std::string_view> WineFolders()
{
    return kWineFolders;
}

} // namespace profile::prefix
