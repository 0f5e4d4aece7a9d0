#pragma once

#include <filesystem>
#include <string>

namespace profile::wine {

// Whether a wineserver serves this prefix right now. It holds the whole registry in memory and
// writes it back over any change made meanwhile, so no save may happen while it runs.
//
// Two independent signals, either of which is enough: the lock the server holds on the file
// "lock" of its server directory, looked for wherever Wine places that directory for the user
// saving and for the prefix's owner, and a running wineserver process working in the prefix's
// server directory, wherever that is and also once it was removed, or in the prefix (through
// /proc, where this user may look), or holding the prefix's folder open through any path or
// mount of it. Throws RegistryError when the prefix's file "wineserver", which names where the
// directory is, is there but not a regular file, and when a wineserver of the prefix's owner or
// of the user saving runs whose working folder this process may not read.
bool WineserverRunning(const std::filesystem::path &prefix);

// Why this process cannot tell whether a wineserver runs in `prefix`, or empty when it can. A
// sandbox with processes of its own (a PID namespace other than the system's: Flatpak,
// bubblewrap's --unshare-pid, firejail) sees none outside it, nor, with a /tmp of its own, their
// locks; yet the player's home is the same file inside and out, and a game running outside
// writes its registry back over the save. A sandbox that shares the system's processes is seen
// through: a server's lock hidden by its own /tmp, the server itself is still found as a
// process. A container that Docker or Podman made is a system of its own for a prefix on its
// own root file system only; one mounted into it from outside (a distrobox shares the player's
// home so) may be the prefix of a Wine outside.
std::string WhyWineIsHidden(const std::filesystem::path &prefix);

// The command that ends the wineserver of this prefix, for a player to run in a terminal:
// "WINEPREFIX=PREFIX wineserver -k". Without WINEPREFIX it would end the server of ~/.wine.
std::string StopWineserverCommand(const std::filesystem::path &prefix);

} // namespace profile::wine
