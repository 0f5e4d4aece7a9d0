#pragma once

#include "reg_changes.h"
#include "reg_export.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace furnelle::faults {

namespace fs = std::filesystem;
using test::ExportedString;
using test::ExportedValue;
using test::OtherChanges;
using test::RegKeys;

// The keys the save commands write, as `reg export` prints them and as user.reg holds them.
inline const std::string kEpic = "HKEY_CURRENT_USER\\Software\\Epic MegaGames";
inline const std::string kVersion = kEpic + "\\Jazz Jackrabbit 2 Special Edition\\1.24";
inline const std::string kGame = kEpic + "\\Game";
inline const std::u16string kPlayer0 =
    u"Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player0";
inline const std::u16string kGameKey = u"Software\\Epic MegaGames\\Game";

std::string PlayerKey(int player);

// The helper that performs one save (save_once.cpp).
std::string SaveOnceProgram();

struct SpawnOptions {
    std::string output = "/dev/null"; // stdout and stderr
    int ready_fd = -1;                // becomes descriptor 3 of the child
    bool as_nobody = false;           // run with the uid and gid of "nobody" (needs root)
    long file_size_limit = -1;        // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
};

pid_t Spawn(const std::vector<std::string> &argv, const SpawnOptions &options = {});
// The exit code, or 128 + the signal that ended it.
int WaitFor(pid_t pid);
// Spawns and waits; returns the exit code and puts the output in `output` when given.
int RunSaveOnce(const std::vector<std::string> &args, std::string *output = nullptr,
                bool as_nobody = false);

void WriteFile(const fs::path &path, const std::string &bytes);

// Wine's own reader, `wine reg export KEY`, for the prefix in WINEPREFIX; the wineserver is
// stopped right after (it saves user.reg as it goes, so the caller must not rely on the file's
// bytes afterwards). Throws with the export's own words when Wine cannot export the key.
RegKeys ExportKey(const fs::path &prefix, const std::string &key);

// The data of one value of an export as printed, or "(missing)" when the key or value is not there.
std::string DataOf(const RegKeys &keys, const std::string &key, const std::string &name);

// A user.reg of at least `bytes` bytes: `base` followed by generated keys holding every value
// type, wrapped hex and escapes included, the way wineserver writes them.
std::string LargeUserReg(const std::string &base, std::size_t bytes);

// The files that a save left beside user.reg, by their names.
std::vector<std::string> Leftovers(const fs::path &dir);

} // namespace furnelle::faults
