/*
 * Settles which Wine prefix to use and checks that it is ready, throwing RegistryError with advice
 * for the player when it is not. A WINEPREFIX that is set wins over the search from the home
 * directory, and both results pass the same checks. Nothing is created on the way.
 */
#include "prefix.h"

#include "errno_reason.h"
#include "errors.h"
#include "game_prefixes.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace profile::wine {

namespace fs = std::filesystem;

namespace {

fs::path HomeDirectory()
{
    // An empty HOME counts as unset, and the user database is asked instead.
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    throw RegistryError("cannot tell where the Wine prefix is: HOME is not set");
}

} // namespace

fs::path FindPrefix()
{
    const char *variable = std::getenv("WINEPREFIX");
    fs::path prefix;
    if (variable && *variable) {
        prefix = variable;
    } else {
        // The home directory is looked up only here, so a set WINEPREFIX works even where no home
        // can be found.
        prefix = FindGamePrefix(HomeDirectory());
    }
    // Wine refuses such a prefix, so the game never runs in the folder it names from here.
    if (!prefix.is_absolute())
        throw RegistryError("WINEPREFIX \"" + prefix.string() +
                            "\" is not an absolute path, which Wine refuses too; set it to the "
                            "prefix's full path");

    struct stat info {};
    if (stat(prefix.c_str(), &info) != 0) {
        if (errno == ENOENT)
            throw RegistryError("there is no Wine prefix at " + prefix.string() +
                                " (run the game, or winecfg, in it once to make it)");
        throw RegistryError("cannot open the Wine prefix " + prefix.string() + ": " +
                            ErrnoReason(errno));
    }
    if (!S_ISDIR(info.st_mode))
        throw RegistryError(prefix.string() + " is not a Wine prefix (not a directory)");
    const fs::path user_reg = prefix / "user.reg";
    // Uses lstat, so a user.reg that is a link counts as there, wherever it points.
    if (lstat(user_reg.c_str(), &info) != 0 && errno == ENOENT)
        throw RegistryError("the Wine prefix " + prefix.string() +
                            " has no user.reg yet (run the game, or winecfg, in it once)");
    return prefix;
}

std::string PrefixArch(const fs::path &prefix)
{
    std::ifstream system_reg(prefix / "system.reg");
    std::string line;
    // A missing file fails the first getline and gives an empty result. A line "#arch=win64" with
    // a carriage return at its end gives "win64".
    for (int i = 0; i < 8 && std::getline(system_reg, line); ++i) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with("#arch="))
            return line.substr(6);
    }
    return {};
}

} // namespace profile::wine
