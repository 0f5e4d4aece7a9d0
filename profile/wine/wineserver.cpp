#include "wineserver.h"

#include "errors.h"
#include "mount_info.h"
#include "posix/regular_file.h"
#include "posix/shell_word.h"
#include "posix/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile::wine {

namespace fs = std::filesystem;

namespace {

bool LockHeld(const fs::path &lock_file)
{
    const posix::UniqueFd fd(open(lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return fcntl(fd.Get(), F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Every place a wineserver of this prefix may keep its directory. Wine runs only in a prefix its
// user owns, so a server is under the owner's uid, whoever saves. Upstream Wine uses
// /tmp/.wine-UID; Debian's uses /run/user/UID/wine, or else a "wine-XXXXXX" directory under the
// $TMPDIR of the process that started the server, naming only that last part in
// PREFIX/wineserver (another TMPDIR than ours is found through /proc only).
std::vector<fs::path> ServerRoots(const fs::path &prefix, uid_t owner)
{
    std::vector<std::string> uids = {std::to_string(owner)};
    if (getuid() != owner)
        uids.push_back(std::to_string(getuid()));

    std::vector<fs::path> roots;
    for (const std::string &uid : uids) {
        roots.emplace_back("/tmp/.wine-" + uid);
        roots.emplace_back("/run/user/" + uid + "/wine");
    }
    const std::string named = posix::ReadFileStart(prefix / "wineserver", PATH_MAX).value_or("");
    const std::string name = named.substr(0, named.find('\n'));
    if (!name.empty()) {
        if (fs::path(name).is_absolute()) {
            roots.emplace_back(name);
        } else {
            if (const char *tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
                roots.push_back(fs::path(tmpdir) / name);
            roots.push_back(fs::path("/tmp") / name);
            for (const std::string &uid : uids)
                roots.push_back(fs::path("/run/user") / uid / name);
        }
    }
    return roots;
}

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

bool IsWineserver(const std::string &proc_dir)
{
    const posix::UniqueFd comm(open((proc_dir + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
    std::array<char, 16> name{};
    return comm && read(comm.Get(), name.data(), name.size()) > 0 &&
           std::string_view(name.data(), name.size()).starts_with("wineserver");
}

// The same for a process whose working folder could be read, by the name of its program, one
// call rather than the three that read its name: this runs for every process there is.
bool RunsWineserver(const std::string &proc_dir)
{
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = readlink((proc_dir + "/exe").c_str(), buffer.data(), buffer.size());
    if (n <= 0)
        return IsWineserver(proc_dir);
    const std::string_view exe(buffer.data(), static_cast<std::size_t>(n));
    return exe.substr(exe.rfind('/') + 1).starts_with("wineserver");
}

// What Linux adds to the name of a working directory that no longer exists.
constexpr std::string_view kDeleted = " (deleted)";

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The same file seen through another view of its folder: bindfs, a FUSE file system, shows the
// files beneath with their inode numbers, sizes and times under a device of its own.
bool SameFileElsewhere(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A wineserver holds its prefix's folder open for as long as it runs, to save the registry into
// it at the end, through whatever path or mount it was started by: the prefix is this one if
// the user.reg in that folder is ours.
bool HoldsPrefix(const std::string &proc_dir, const struct stat &user_reg)
{
    const std::unique_ptr<DIR, DirCloser> fds(opendir((proc_dir + "/fd").c_str()));
    if (!fds)
        return false;
    while (const dirent *entry = readdir(fds.get())) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string fd = proc_dir + "/fd/" + entry->d_name;
        struct stat info {};
        if (stat(fd.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            stat((fd + "/user.reg").c_str(), &info) != 0)
            continue;
        if (SameFile(info, user_reg) || SameFileElsewhere(info, user_reg))
            return true;
    }
    return false;
}

// The real and effective uids of a process, as its status tells them.
std::optional<std::array<uid_t, 2>> ProcessUids(const std::string &proc_dir)
{
    const std::string status = posix::ReadFileStart(proc_dir + "/status", 4096).value_or("");
    const std::size_t at = status.find("\nUid:");
    if (at == std::string::npos)
        return std::nullopt;
    unsigned long real = 0;
    unsigned long effective = 0;
    if (std::sscanf(status.c_str() + at + 5, "%lu %lu", &real, &effective) != 2)
        return std::nullopt;
    return std::array<uid_t, 2>{static_cast<uid_t>(real), static_cast<uid_t>(effective)};
}

// A wineserver whose working folder this process may not read (another user's, or one that a
// confinement such as AppArmor hides) cannot be told apart from the prefix's own. Wine runs only
// in a prefix its user owns, so only a server of the prefix's owner, or of the user saving, may
// serve it; one whose user cannot be read either may be either.
bool MayServeUnseen(const std::string &proc_dir, uid_t owner)
{
    const auto uids = ProcessUids(proc_dir);
    if (!uids)
        return true;
    for (const uid_t uid : *uids) {
        if (uid == owner || uid == getuid() || uid == geteuid())
            return true;
    }
    return false;
}

[[noreturn]] void CannotTell(std::string_view pid, const fs::path &prefix)
{
    throw RegistryError(
        "a wineserver runs (process " + std::string(pid) +
        ") whose prefix Furnelle may not see, so it cannot tell whether it serves " +
        prefix.string() +
        " and would write its own registry back over the value; close the game "
        "and every other Wine program, or run Furnelle outside the sandbox that "
        "hides it, then save again");
}

// A wineserver works in its server directory, and in the prefix itself as it starts and while it
// saves the registry: a process named wineserver (wineserver64 on Debian) working in either
// serves the prefix, and so does one holding the prefix's folder open through another mount of
// it. The working directory comes first, one call for each process.
bool ServerProcessRunning(std::string_view server_dir, const fs::path &prefix, uid_t owner)
{
    const std::unique_ptr<DIR, DirCloser> proc(opendir("/proc"));
    if (!proc)
        return false;
    std::error_code error;
    const std::string real_prefix = fs::canonical(prefix, error).string();
    struct stat user_reg {};
    const bool has_user_reg = stat((prefix / "user.reg").c_str(), &user_reg) == 0;
    const std::string_view inode = server_dir.substr(server_dir.rfind('-')); // "-INO"
    std::array<char, 4096> buffer{};
    while (const dirent *entry = readdir(proc.get())) {
        const std::string_view pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const std::string proc_dir = "/proc/" + std::string(pid);
        // Readable only for our own processes, or for all of them as root, unless confined.
        const ssize_t n = readlink((proc_dir + "/cwd").c_str(), buffer.data(), buffer.size());
        if (n <= 0) {
            // A process that ended meanwhile is gone from /proc.
            if (errno != ENOENT && IsWineserver(proc_dir) && MayServeUnseen(proc_dir, owner))
                CannotTell(pid, prefix);
            continue;
        }
        std::string_view cwd(buffer.data(), static_cast<std::size_t>(n));
        // A server whose folder was removed under it (a /tmp cleaner) works on in it, and
        // still writes the registry back as it exits.
        if (cwd.ends_with(kDeleted))
            cwd.remove_suffix(kDeleted.size());
        const bool in_server_dir = cwd.size() > server_dir.size() && cwd.ends_with(server_dir) &&
                                   cwd[cwd.size() - server_dir.size() - 1] == '/';
        if (in_server_dir || (!error && cwd == real_prefix)) {
            if (RunsWineserver(proc_dir))
                return true;
            continue;
        }
        // Another view of the folder (bindfs) shows its inode under a device of its own, and a
        // server started through it names its folder so: only such a server's open files are
        // looked through, the one look that costs a call for each of them.
        const std::string_view folder = cwd.substr(cwd.rfind('/') + 1);
        if (has_user_reg && folder.starts_with("server-") && folder.ends_with(inode) &&
            RunsWineserver(proc_dir) && HoldsPrefix(proc_dir, user_reg))
            return true;
    }
    return false;
}

// The name of the prefix's server directory, after its device and inode, and its owner.
struct ServerDir {
    std::string name;
    uid_t owner = 0;
};

std::optional<ServerDir> ServerDirOf(const fs::path &prefix)
{
    struct stat info {};
    if (stat(prefix.c_str(), &info) != 0)
        return std::nullopt;
    char name[64];
    std::snprintf(name, sizeof name, "server-%lx-%lx", static_cast<unsigned long>(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    return ServerDir{name, info.st_uid};
}

bool LockHeldIn(const fs::path &prefix, const ServerDir &server)
{
    for (const fs::path &root : ServerRoots(prefix, server.owner)) {
        if (LockHeld(root / server.name / "lock"))
            return true;
    }
    return false;
}

#ifdef __linux__
// The inode Linux gives the system's own PID namespace (PROC_PID_INIT_INO), on every system.
constexpr ino_t kSystemPidNamespace = 0xeffffffc;

bool Exists(const char *path)
{
    struct stat info {};
    return stat(path, &info) == 0;
}
#endif

} // namespace

std::string WhyWineIsHidden(const fs::path &prefix)
{
#ifdef __linux__
    // Flatpak writes this into every sandbox it makes, which has processes and a /tmp of its own.
    if (Exists("/.flatpak-info"))
        return "Furnelle runs in a Flatpak sandbox, which hides the processes and the /tmp of the "
               "system outside it";
    // The namespace of the processes that /proc lists: that of their first, where this user may
    // look at it (root may), else this process's own.
    struct stat info {};
    if (stat("/proc/1/ns/pid", &info) != 0 && stat("/proc/self/ns/pid", &info) != 0)
        return "Furnelle cannot see the system's processes (/proc is not there)";
    if (info.st_ino == kSystemPidNamespace)
        return {};
    const char *container = Exists("/.dockerenv")          ? "Docker"
                            : Exists("/run/.containerenv") ? "Podman"
                                                           : nullptr;
    if (container == nullptr)
        return "Furnelle runs in a sandbox with processes of its own, which hides the processes "
               "of the system outside it";
    // A container is a system of its own, where Wine runs too, as far as its own files go: a
    // folder mounted into it from outside, the player's home as distrobox shares it, may be
    // where a Wine outside keeps its prefix.
    std::error_code error;
    const fs::path real = fs::canonical(prefix, error);
    const std::string mountinfo =
        posix::ReadFileStart("/proc/self/mountinfo", 16 << 20).value_or("");
    struct stat folder {};
    const std::optional<std::string> mount_point =
        error || stat(real.c_str(), &folder) != 0
            ? std::nullopt
            : MountPointHolding(real.string(), folder.st_dev, mountinfo);
    if (mount_point == "/")
        return {};
    return std::string("Furnelle runs in a container (") + container +
           ") with processes of its own, and the prefix lies " +
           (mount_point ? "on " + *mount_point + ", a folder mounted into it from outside"
                        : "where it cannot tell which mount holds it") +
           ", where a Wine outside the container may run, hidden from it";
#else
    (void)prefix;
    return {};
#endif
}

bool WineserverRunning(const fs::path &prefix)
{
    const std::optional<ServerDir> server = ServerDirOf(prefix);
    return server && (LockHeldIn(prefix, *server) ||
                      ServerProcessRunning(server->name, prefix, server->owner));
}

std::string StopWineserverCommand(const fs::path &prefix)
{
    return "WINEPREFIX=" + posix::ShellWord(prefix.string()) + " wineserver -k";
}

} // namespace profile::wine
