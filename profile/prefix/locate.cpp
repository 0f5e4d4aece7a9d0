#include "locate.h"

#include "errors.h"
#include "game_prefixes.h"
#include "posix/errno_reason.h"
#include "posix/shell_word.h"
#include "posix/user_name.h"
#include "prefix_places.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

fs::path HomeDirectory()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    throw RegistryError("cannot tell where the Wine prefix is: HOME is not set");
}

// The prefix and its owner, once it is a folder with a user.reg; with `home`, only when the
// home's owner owns it.
Destination Checked(const fs::path &prefix, const std::optional<fs::path> &home)
{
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
                            posix::ErrnoReason(errno));
    }
    if (!S_ISDIR(info.st_mode))
        throw RegistryError(prefix.string() + " is not a Wine prefix (not a directory)");
    const uid_t owner = info.st_uid;
    const fs::path user_reg = prefix / "user.reg";
    if (lstat(user_reg.c_str(), &info) != 0 && errno == ENOENT)
        throw RegistryError("the Wine prefix " + prefix.string() +
                            " has no user.reg yet (run the game, or winecfg, in it once)");
    if (!home)
        return {prefix, owner};

    if (stat(home->c_str(), &info) != 0)
        throw RegistryError("cannot open the home " + home->string() + ": " +
                            posix::ErrnoReason(errno));
    if (owner != info.st_uid)
        throw RegistryError("the Wine prefix " + prefix.string() + " belongs to " +
                            posix::UserName(owner) + ", not to " + posix::UserName(info.st_uid) +
                            ", whose home " + home->string() +
                            " it was found from; Wine runs only in a prefix its user owns, so "
                            "nothing was changed");
    return {prefix, owner};
}

// The launcher without its kind of install: "Steam" for "Steam (Proton, Flatpak)".
std::string_view LauncherName(std::string_view launcher)
{
    return launcher.substr(0, launcher.find(" ("));
}

std::string Listed(const std::vector<std::string> &items, std::string_view separator)
{
    std::string text;
    for (const std::string &item : items)
        text += (text.empty() ? "" : std::string(separator)) + item;
    return text;
}

// Whether a place's launcher runs on this system. The places of macOS say so; winetricks keeps
// its prefixes in the same place on both systems.
bool OfThisSystem(std::string_view launcher)
{
    const bool macos = launcher.ends_with("(macOS)");
#ifdef __APPLE__
    return macos || launcher == "winetricks";
#else
    return !macos;
#endif
}

// Every launcher of PrefixPlaces() of this system once, in its order: "winetricks, Lutris, ...
// and Steam" on Linux. The places of the other system are looked in too, but a player is not
// told to look for launchers that do not run here.
std::string LaunchersLookedAt()
{
    std::vector<std::string> names;
    for (const PrefixPlace &place : PrefixPlaces()) {
        const std::string name(LauncherName(place.launcher));
        if (name != "Wine" && OfThisSystem(place.launcher) &&
            std::ranges::find(names, name) == names.end())
            names.push_back(name);
    }
    const std::string last = names.back();
    names.pop_back();
    return Listed(names, ", ") + " and " + last;
}

std::string Skipped(const std::vector<fs::path> &unreadable)
{
    if (unreadable.empty())
        return {};
    std::vector<std::string> names;
    for (const fs::path &file : unreadable)
        names.push_back(file.string());
    return " It skipped " + std::string(names.size() == 1 ? "a file" : "files") +
           " of the launchers that it could not read, any of which may name the game's prefix: " +
           Listed(names, ", ") + ".";
}

// How to save into a prefix without being asked, in words true of every build: the .deb puts
// the command on the PATH, the portable folder has its start script.
std::string HowToName(const std::string &prefix)
{
    return " From a terminal, WINEPREFIX=" + prefix +
           " before the command that starts Furnelle saves there without asking: furnelle for "
           "the .deb, or the furnelle script in the portable folder.";
}

// Where the search found the game, or could not tell.
using Decision = std::variant<fs::path, Choice>;

// The decision on what the search found, without looking at anything but whether ~/.wine is
// there. A prefix that holds only the game's key never wins over one where the game is
// installed, and ~/.wine, which every plain Wine makes, is the game's only when nothing else
// can be: no record was skipped, and no prefix shows a sign of the game.
Decision Decide(const GameSearch &search, const fs::path &home)
{
    std::vector<const GamePrefix *> installed;
    std::vector<const GamePrefix *> key_only;
    for (const GamePrefix &prefix : search.found)
        (prefix.installed ? installed : key_only).push_back(&prefix);
    if (installed.size() == 1)
        return installed.front()->path;
    // A launcher that lists the game with a prefix it has not made yet will run it there, not
    // where an old key was left.
    if (installed.empty() && !search.pending.empty())
        throw RegistryError(Listed(search.pending, "; ") + ". Nothing was saved." +
                            Skipped(search.unreadable) + HowToName("/path/to/the/prefix"));
    if (installed.empty() && key_only.size() == 1 && search.unreadable.empty())
        return key_only.front()->path;

    // A link to nowhere is no prefix either.
    const fs::path wine = home / ".wine";
    struct stat info {};
    const bool wine_there = stat(wine.c_str(), &info) == 0;
    if (search.found.empty() && wine_there && search.unreadable.empty())
        return wine;

    Choice choice;
    std::vector<std::string> names;
    for (const auto *group : {&installed, &key_only}) {
        for (const GamePrefix *prefix : *group) {
            choice.candidates.push_back({prefix->path, prefix->launcher});
            names.push_back(prefix->path.string() + " (" +
                            std::string(LauncherName(prefix->launcher)) +
                            (prefix->installed ? ")" : ", only the game's registry key)"));
        }
    }
    const bool wine_listed = std::ranges::any_of(
        choice.candidates, [&](const Candidate &candidate) { return candidate.path == wine; });
    if (installed.empty() && wine_there && !wine_listed)
        choice.candidates.push_back({wine, "Wine"});

    if (!installed.empty()) {
        choice.reason =
            "the game is in more than one Wine prefix (newest first): " + Listed(names, ", ") +
            "; nothing was saved." + Skipped(search.unreadable);
    } else if (!key_only.empty()) {
        choice.reason =
            "no Wine prefix where the game is installed was found, only one or more that hold its "
            "registry key, which a prefix keeps after the game is uninstalled: " +
            Listed(names, ", ") + "; nothing was saved." + Skipped(search.unreadable);
    } else if (wine_there) {
        choice.reason = "no Wine prefix that holds the game was found, and " + wine.string() +
                        " may not be the game's; nothing was saved." + Skipped(search.unreadable);
    } else {
        choice.reason = "no Wine prefix that holds the game was found: Furnelle looked in " +
                        wine.string() + " and where " + LaunchersLookedAt() +
                        " keep prefixes and record games; nothing was saved." +
                        Skipped(search.unreadable);
    }
    choice.reason += HowToName(choice.candidates.empty()
                                   ? "/path/to/the/prefix"
                                   : posix::ShellWord(choice.candidates.front().path.string()));
    return choice;
}

} // namespace

std::variant<Destination, Choice> Locate()
{
    if (const char *named = std::getenv("WINEPREFIX"); named && *named)
        return Checked(named, std::nullopt);
    const fs::path home = HomeDirectory();
    Decision decision = Decide(SearchGamePrefixes(home), home);
    if (auto *choice = std::get_if<Choice>(&decision))
        return std::move(*choice);
    return Checked(std::get<fs::path>(decision), home);
}

Destination Chosen(const fs::path &prefix)
{
    struct stat info {};
    if (stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::vector<std::string> missing;
        for (const char *part : {"user.reg", "system.reg", "drive_c"}) {
            if (lstat((prefix / part).c_str(), &info) != 0)
                missing.push_back(std::string("no ") + part);
        }
        if (!missing.empty()) {
            const std::string last = missing.back();
            missing.pop_back();
            throw RegistryError(prefix.string() + " is not a Wine prefix: it holds " +
                                (missing.empty() ? last : Listed(missing, ", ") + " and " + last) +
                                ". Choose the prefix's own folder, the one that holds user.reg, "
                                "system.reg and drive_c.");
        }
    }
    return Checked(prefix, HomeDirectory());
}

} // namespace profile::prefix
