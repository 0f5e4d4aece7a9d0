#pragma once

#include "file_bytes.h"
#include "process.h"
#include "reg_changes.h"
#include "reg_export.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace furnelle::faults {

namespace fs = std::filesystem;
using test::ExportedString;
using test::ExportedValue;
using test::OtherChanges;
using test::ReadFile;
using test::RegKeys;
using test::Spawn;
using test::SpawnOptions;
using test::WaitFor;
using test::WriteFile;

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

// Runs the helper and waits; returns the exit code and puts the output in `output` when given.
int RunSaveOnce(const std::vector<std::string> &args, std::string *output = nullptr,
                bool as_nobody = false);

// Wine's view, out of one look, of what a save that turned the user.reg text `before` into
// `after` can have changed: the keys under Software\Epic MegaGames, and every other key whose
// lines differ between the two texts. Wine's start-up writes keys of its own into every look
// (Volatile Environment, the shell folders, the font list), and a look taken on a loaded machine
// may come before some of them; a key whose lines the save left alone can only have changed
// through Wine.
RegKeys KeysTheSaveWrote(const RegKeys &look, std::string_view before, std::string_view after);

// The data of one value of an export as printed, or "(missing)" when the key or value is not there.
std::string DataOf(const RegKeys &keys, const std::string &key, const std::string &name);

// A user.reg of at least `bytes` bytes: `base` followed by generated keys holding every value
// type, wrapped hex and escapes included, the way wineserver writes them.
std::string LargeUserReg(const std::string &base, std::size_t bytes);

// The files that a save left beside user.reg, by their names.
std::vector<std::string> Leftovers(const fs::path &dir);

// One system call of a save, as strace names it, and which call of that name it is, from 1: what
// strace's "inject=NAME:...:when=NTH" picks.
struct SystemCall {
    std::string name;
    int nth;
    std::string line; // as strace logged it
};

// The system calls that `argv`, a save under strace (UnderStrace without an injection), made,
// in order, from its first look at `prefix` on, as strace logged them into `trace`: every one but
// those of the look through /proc at each process, which read nothing of the prefix and change
// nothing, and of which only the first is kept.
std::vector<SystemCall> SystemCallsOf(const std::vector<std::string> &argv, const fs::path &prefix,
                                      const fs::path &trace);

// Every how many of those calls a walk over them stops at: 1, every one, unless
// FURNELLE_FAULT_WALK_EVERY says otherwise (the sanitizer builds, many times slower, take every
// fourth).
std::size_t WalkEvery();

// A container as Docker makes one, made with bubblewrap: `root` as its own root file system, with
// Docker's mark, and processes and a /tmp of its own; the system's programs read-only and this
// build's save. Its /proc lists only its own processes, so that a save there makes the same
// system calls each time it runs, whatever else runs on the machine. The arguments before the
// command.
std::vector<std::string> OwnContainer(const fs::path &root);

// The root of an OwnContainer for one test, in /tmp (the users bubblewrap runs as may enter it),
// with a prefix at prefix(): a copy of the template without its "wineserver" file, which names
// the server folder of a Wine outside the container. Removed with all it holds, however the test
// ends.
class ContainerRoot {
public:
    ContainerRoot();
    ~ContainerRoot();
    ContainerRoot(const ContainerRoot &) = delete;
    ContainerRoot &operator=(const ContainerRoot &) = delete;

    const fs::path &root() const { return root_; }
    fs::path prefix() const { return root_ / "prefix"; }

private:
    fs::path root_;
};

// `argv` under strace, with `inject` (as "inject=NAME:signal=SIGKILL:when=NTH"), following
// forks, its own log to `trace`; a save built with AddressSanitizer without its leak check,
// which cannot run under ptrace.
std::vector<std::string> UnderStrace(const std::vector<std::string> &argv,
                                     const std::string &inject, const fs::path &trace);

// A user made for a test with useradd (its own group, no home), removed with it. Needs root.
class MadeUser {
public:
    // Named "furnelle-ROLE-PID"; `groups` are more groups for it, made by MadeGroup.
    explicit MadeUser(const std::string &role, const std::string &groups = {});
    ~MadeUser();
    MadeUser(const MadeUser &) = delete;
    MadeUser &operator=(const MadeUser &) = delete;

    const std::string &name() const { return name_; }
    uid_t uid() const;
    gid_t gid() const;

private:
    std::string name_;
};

// A group made with groupadd, removed with it.
class MadeGroup {
public:
    explicit MadeGroup(const std::string &role);
    ~MadeGroup();
    MadeGroup(const MadeGroup &) = delete;
    MadeGroup &operator=(const MadeGroup &) = delete;

    const std::string &name() const { return name_; }
    gid_t gid() const;

private:
    std::string name_;
};

} // namespace furnelle::faults
