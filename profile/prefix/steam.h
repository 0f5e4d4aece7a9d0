#pragma once

#include "launcher_records.h"

// Steam with Proton: in a Steam folder, steamapps/compatdata/*/pfx of it and of every library
// folder its steamapps/libraryfolders.vdf names, and the prefixes of the games its
// userdata/*/config/shortcuts.vdf lists (steam_vdf reads both forms of VDF).
namespace profile::prefix {

// The place's folder is the Steam folder.
void ReadSteamRecords(const LauncherPlace &place, LauncherRecords &out);

} // namespace profile::prefix
