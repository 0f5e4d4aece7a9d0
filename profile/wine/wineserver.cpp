#include "wineserver.h"

#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace profile::wine {

namespace fs = std::filesystem;

namespace {

bool LockHeld(const fs::path &lock_file)
{
    const UniqueFd fd(open(lock_file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return fcntl(fd.get(), F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Where wineservers of this user keep their directories: upstream Wine uses /tmp/.wine-UID;
// Debian's makes a private "wine-XXXXXX" directory and names it in PREFIX/wineserver.
std::vector<fs::path> ServerRoots(const fs::path &prefix)
{
    const std::string uid = std::to_string(getuid());
    std::vector<fs::path> roots = {"/tmp/.wine-" + uid, "/run/user/" + uid + "/wine"};

    std::ifstream named(prefix / "wineserver");
    std::string name;
    if (std::getline(named, name) && !name.empty()) {
        if (fs::path(name).is_absolute()) {
            roots.emplace_back(name);
        } else {
            if (const char *tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
                roots.push_back(fs::path(tmpdir) / name);
            roots.push_back(fs::path("/run/user") / uid / name);
            roots.push_back(fs::path("/tmp") / name);
        }
    }
    return roots;
}

} // namespace

bool WineserverRunning(const fs::path &prefix)
{
    struct stat info {};
    if (stat(prefix.c_str(), &info) != 0)
        return false;
    char server_dir[64];
    std::snprintf(server_dir, sizeof server_dir, "server-%lx-%lx",
                  static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino));
    for (const fs::path &root : ServerRoots(prefix)) {
        if (LockHeld(root / server_dir / "lock"))
            return true;
    }
    return false;
}

} // namespace profile::wine
