/*
 * Settles which Wine prefix a save goes to and which user owns it. The path comes from the
 * player's choice, else WINEPREFIX, else the search of the home, and must be absolute and lead to
 * a directory with a user.reg. Unless WINEPREFIX named it, the prefix must also belong to the
 * owner of the home. What does not fit ends in an exception, and nothing is created or written
 * here.
 */
#include "find_prefix.h"

#include "chosen_prefix.h"
#include "errors.h"
#include "game_prefixes.h"
#include "posix/errno_reason.h"
#include "posix/user_name.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

fs::path HomeDirectory()
{
    // An empty HOME counts as unset.
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    throw RegistryError("cannot tell where the Wine prefix is: HOME is not set");
}

} // namespace

Prefix FindPrefixAndOwner()
{
    const char *variable = std::getenv("WINEPREFIX");
    // A prefix the player chose in the window came from the search of this home, or from a
    // folder picked there: it is held to the home's owner as the search's are.
    const bool named = !ChosenPrefix::Current() && variable && *variable;
    fs::path home;
    fs::path prefix;
    if (const fs::path *chosen = ChosenPrefix::Current()) {
        home = HomeDirectory();
        prefix = *chosen;
    } else if (named) {
        prefix = variable;
    } else {
        home = HomeDirectory();
        prefix = FindGamePrefix(home);
    }
    // Wine refuses such a prefix, so the game never runs in the folder it names from here.
    if (!prefix.is_absolute())
        throw RegistryError("WINEPREFIX \"" + prefix.string() +
                            "\" is not an absolute path, which Wine refuses too; set it to the "
                            "prefix's full path");

    struct stat info {};
    // stat follows links, so the type and owner are those of the folder a link leads to.
    if (stat(prefix.c_str(), &info) != 0) {
        if (errno == ENOENT)
            throw RegistryError("there is no Wine prefix at " + prefix.string() +
                                " (run the game, or winecfg, in it once to make it)");
        throw RegistryError("cannot open the Wine prefix " + prefix.string() + ": " +
                            posix::ErrnoReason(errno));
    }
    if (!S_ISDIR(info.st_mode))
        throw RegistryError(prefix.string() + " is not a Wine prefix (not a directory)");
    // Taken now, as the calls below overwrite info.
    const uid_t owner = info.st_uid;
    const fs::path user_reg = prefix / "user.reg";
    // lstat does not follow a link, so a user.reg that links to nowhere still counts as present.
    if (lstat(user_reg.c_str(), &info) != 0 && errno == ENOENT)
        throw RegistryError("the Wine prefix " + prefix.string() +
                            " has no user.reg yet (run the game, or winecfg, in it once)");
    // home is still empty in this case, so there is no owner to compare with.
    if (named)
        return {prefix, owner};

    if (stat(home.c_str(), &info) != 0)
        throw RegistryError("cannot open the home " + home.string() + ": " +
                            posix::ErrnoReason(errno));
    // Compared with the home's owner, not the running user: root with the HOME of uid 1000 may
    // save into a prefix of uid 1000.
    if (owner != info.st_uid)
        throw RegistryError("the Wine prefix " + prefix.string() + " belongs to " +
                            posix::UserName(owner) + ", not to " + posix::UserName(info.st_uid) +
                            ", whose home " + home.string() +
                            " it was found from; Wine runs only in a prefix its user owns, so "
                            "nothing was changed");
    return {prefix, owner};
}

} // namespace profile::prefix
