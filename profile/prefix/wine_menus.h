#pragma once

#include "launcher_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Wine's own menu entries and desktop files, the one record a player of plain Wine has: for each
// shortcut an installer makes in a prefix, winemenubuilder writes a desktop entry under
// $XDG_DATA_HOME/applications/wine (the Start Menu's folders below it) and, for one on the
// Windows desktop, in the desktop folder, whose Exec names the prefix.
namespace profile::prefix {

// A desktop entry's "Exec" as a command line, split into its arguments as desktops quote them
// (after the value's own escapes); none when it cannot be split.
std::optional<std::vector<std::string>> DesktopExecArguments(std::string_view exec);

// What one of winemenubuilder's desktop entries says: the shortcut's name and the command that
// starts it. None when the text has no [Desktop Entry] group or its Exec cannot be split.
struct WineMenuEntry {
    std::string name;
    std::vector<std::string> command;
};
std::optional<WineMenuEntry> ParseDesktopEntry(std::string_view text);

// The XDG desktop folder as $XDG_CONFIG_HOME/user-dirs.dirs names it (XDG_DESKTOP_DIR, with
// "$HOME" for the home folder); empty when the file does not name it. None when a line of the
// file cannot be read as xdg-user-dirs writes it.
std::optional<std::string> ParseDesktopFolder(std::string_view dirs, std::string_view home);

// The place's folder is $XDG_DATA_HOME/applications/wine, `also` $XDG_CONFIG_HOME (for
// user-dirs.dirs, which names the desktop folder; ~/Desktop when it names none).
void ReadWineMenuRecords(const LauncherPlace &place, LauncherRecords &out);

} // namespace profile::prefix
