#pragma once

#include <filesystem>

namespace profile::wine {

// Whether a wineserver serves this prefix right now. It holds the whole registry in memory and
// writes it back over any change made meanwhile, so no save may happen while it runs. It is
// found by the lock it holds on the file "lock" of its server directory, not by process names.
bool WineserverRunning(const std::filesystem::path &prefix);

} // namespace profile::wine
