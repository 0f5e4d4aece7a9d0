#include "game_prefixes.h"

#include "launcher_records.h"
#include "prefix_files.h"
#include "prefix_places.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 1 << 16;
// The game's key as a section of user.reg names it, lower-cased; Wine matches keys ignoring case.
constexpr std::string_view kGameSection =
    "[software\\\\epic megagames\\\\jazz jackrabbit 2 special edition";

// Whether user.reg has the game's key or a key below it. Reads block by block into `buffer`,
// no further than the size the file had when opened, and stops at the first such section.
bool HasGameSection(int fd, std::size_t size, std::string &buffer)
{
    // Each block is searched after the last bytes of the one before, so that a header split
    // between two blocks is seen; the leading newline stands for the start of the file.
    const std::size_t keep = kGameSection.size() + 1;
    if (buffer.size() < keep + kBlock)
        buffer.resize(keep + kBlock);
    buffer[0] = '\n';
    std::size_t carried = 1;
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = read(fd, buffer.data() + carried, std::min(kBlock, size - total));
        if (got <= 0)
            return false;
        total += static_cast<std::size_t>(got);
        const std::string_view text(buffer.data(), carried + static_cast<std::size_t>(got));
        for (std::size_t at = text.find("\n["); at != std::string_view::npos;
             at = text.find("\n[", at + 1)) {
            const std::string_view header = text.substr(at + 1);
            if (header.size() < kGameSection.size() + 1)
                break; // completed by the next block
            const char after = header[kGameSection.size()];
            if ((after == ']' || after == '\\') &&
                EqualsIgnoringCase(header.substr(0, kGameSection.size()), kGameSection))
                return true;
        }
        carried = std::min(keep, text.size());
        std::memmove(buffer.data(), text.data() + text.size() - carried, carried);
    }
    return false;
}

bool IsOneOf(std::string_view name, std::span<const std::string_view> names)
{
    return std::ranges::find(names, name) != names.end();
}

bool LeadsToInstallFolder(const std::string &path)
{
    return std::ranges::any_of(InstallFolders(), [&](std::string_view folder) {
        return folder.size() > path.size() && folder.starts_with(path) &&
               folder[path.size()] == '/';
    });
}

// Whether a game folder in `folder` (whose path relative to drive_c is `path`) holds the
// program. Install folders are walked into only as they are listed, so that one a prefix does
// not have costs nothing.
bool InstallFolderHolds(const Folder &folder, const std::string &path)
{
    const bool games_here = IsOneOf(path, InstallFolders());
    bool found = false;
    folder.ForEach([&](const std::string &name, unsigned char type) {
        if (found || !MayBeDirectory(type) || IsOneOf(name, WineFolders()))
            return;
        const std::string below = Joined(path, name);
        if (IsOneOf(below, InstallFolders()) || LeadsToInstallFolder(below))
            found = InstallFolderHolds(Folder(folder.Fd(), name), below);
        else if (games_here)
            found = HoldsProgram(folder.Fd(), name);
    });
    return found;
}

bool HasGameProgram(int prefix, const std::string &relative)
{
    const Folder drive_c(prefix, Joined(relative, "drive_c"));
    return drive_c && InstallFolderHolds(drive_c, "");
}

class Search {
public:
    explicit Search(fs::path home)
        : home_(std::move(home))
    {
    }

    void Place(const PrefixPlace &place)
    {
        const std::string launcher(place.launcher);
        if (!place.read) {
            Expand(place.pattern, [&](int at, const fs::path &root, const std::string &match) {
                Consider(at, root, match, launcher, false, false);
            });
            return;
        }
        place.read({launcher, home_, Resolved(place.pattern),
                    place.also.empty() ? fs::path() : Resolved(place.also)},
                   records_);
        TakeRecords();
    }

    GameSearch Take()
    {
        std::ranges::move(records_.unplaced, std::back_inserter(pending_));
        return {std::move(found_), std::move(pending_), std::move(records_.unreadable)};
    }

private:
    // The records read so far: the prefixes each names, then the folders of prefixes.
    void TakeRecords()
    {
        // A relative path in a record has no folder it is relative to: Wine would not take it.
        for (const PrefixRecord &record : records_.prefixes) {
            if (record.prefix.is_absolute())
                Consider(AT_FDCWD, {}, record.prefix.string(), record.launcher, record.names_game,
                         record.proton_inside);
            else if (record.names_game)
                pending_.push_back(record.launcher + " lists the game with the prefix " +
                                   record.prefix.string() + ", which is not an absolute path");
        }
        records_.prefixes.clear();
        for (const PrefixFolder &folder : records_.folders) {
            if (!folder.folder.is_absolute() ||
                !folders_seen_.insert(folder.folder.string()).second)
                continue;
            const int base = RootFolder(folder.folder);
            if (base < 0)
                continue;
            const auto consider = [&](int at, const fs::path &root, const std::string &match) {
                Consider(at, root, match, folder.launcher, false, true);
            };
            if (folder.two_levels)
                Expand(base, folder.folder, {}, "*/*", consider);
            Expand(base, folder.folder, {}, "*", consider);
        }
        records_.folders.clear();
    }

    // The home and the XDG folders, and folders the records name, each opened once.
    int RootFolder(const fs::path &root)
    {
        auto [it, added] = roots_.try_emplace(root.string());
        if (added)
            it->second = OpenAt(AT_FDCWD, root.string(), O_DIRECTORY);
        return it->second ? it->second.Get() : -1;
    }

    fs::path Root(std::string_view token) const
    {
        const auto xdg = [&](const char *variable, const char *fallback) {
            const char *value = std::getenv(variable);
            // A relative XDG path is to be ignored, as the base directory rules say.
            return value && *value == '/' ? fs::path(value) : home_ / fallback;
        };
        if (token == "$XDG_DATA_HOME")
            return xdg("XDG_DATA_HOME", ".local/share");
        if (token == "$XDG_CONFIG_HOME")
            return xdg("XDG_CONFIG_HOME", ".config");
        return home_;
    }

    // A pattern without "*" as a path.
    fs::path Resolved(std::string_view pattern) const
    {
        const std::size_t slash = pattern.find('/');
        const fs::path root = Root(pattern.substr(0, slash));
        return slash == std::string_view::npos ? root : root / pattern.substr(slash + 1);
    }

    template <typename Found> void Expand(std::string_view pattern, Found &&found)
    {
        const std::size_t slash = pattern.find('/');
        const fs::path root = Root(pattern.substr(0, slash));
        pattern = slash == std::string_view::npos ? std::string_view() : pattern.substr(slash + 1);
        const int base = RootFolder(root);
        if (base >= 0)
            Expand(base, root, {}, pattern, found);
    }

    // Calls `found(at, root, match)` for each match of `pattern` under `relative` of the open
    // folder `at`, whose path is `root`; `match` is relative to the `at` and `root` it is given
    // with. Literal components are opened together, in one call.
    template <typename Found>
    void Expand(int at, const fs::path &root, const std::string &relative, std::string_view pattern,
                Found &&found)
    {
        std::string literal = relative;
        while (!pattern.empty() && !pattern.starts_with('*')) {
            const std::size_t slash = pattern.find('/');
            literal = Joined(literal, pattern.substr(0, slash));
            pattern =
                slash == std::string_view::npos ? std::string_view() : pattern.substr(slash + 1);
        }
        if (pattern.empty()) {
            found(at, root, literal);
            return;
        }
        const std::size_t slash = pattern.find('/');
        const std::string_view suffix = pattern.substr(0, slash).substr(1);
        const std::string_view rest =
            slash == std::string_view::npos ? std::string_view() : pattern.substr(slash + 1);
        const Folder folder(at, literal);
        const fs::path folder_path = root / literal;
        folder.ForEach([&](const std::string &name, unsigned char type) {
            if (name.ends_with(suffix) && (rest.empty() || MayBeDirectory(type)))
                Expand(folder.Fd(), folder_path, name, rest, found);
        });
    }

    // The folder `relative` of the open folder `at`, whose path is `root`: a prefix where the
    // game is installed when a record says so (`names_game`) or its drive_c holds the program;
    // else one that holds only the game's key in its user.reg, which a prefix keeps after the
    // game is gone.
    void Consider(int at, const fs::path &root, const std::string &relative,
                  const std::string &launcher, bool names_game, bool proton_inside)
    {
        const fs::path path = root.empty() ? fs::path(relative) : root / relative;
        posix::UniqueFd user_reg = OpenAt(at, Joined(relative, "user.reg"));
        std::string prefix = relative;
        if (!user_reg && proton_inside) {
            prefix = Joined(relative, "pfx");
            user_reg = OpenAt(at, Joined(prefix, "user.reg"));
        }
        if (!user_reg) {
            if (names_game)
                pending_.push_back(launcher + " lists the game with the prefix " + path.string() +
                                   ", which has no user.reg yet: start the game "
                                   "once");
            return;
        }
        struct stat info {};
        if (fstat(user_reg.Get(), &info) != 0 || !S_ISREG(info.st_mode))
            return;
        // A prefix reached by two ways (a link, a record naming a folder also looked in) has
        // one user.reg; a record of the game still counts for a prefix seen before.
        const auto [seen, added] = seen_.try_emplace({info.st_dev, info.st_ino}, kNotTheGame);
        if (!added && seen->second != kNotTheGame) {
            if (names_game)
                found_[seen->second].installed = true;
            return;
        }
        if (!added && !names_game)
            return;
        const bool installed = names_game || HasGameProgram(at, prefix);
        if (installed ||
            HasGameSection(user_reg.Get(), static_cast<std::size_t>(info.st_size), buffer_)) {
            const fs::path found = root.empty() ? fs::path(prefix) : root / prefix;
            seen->second = found_.size();
            found_.push_back(
                {found, fs::last_write_time(found / "user.reg", ignored_), launcher, installed});
        }
    }

    static constexpr std::size_t kNotTheGame = static_cast<std::size_t>(-1);

    fs::path home_;
    std::map<std::string, posix::UniqueFd> roots_;
    std::string buffer_;
    std::map<std::pair<dev_t, ino_t>, std::size_t> seen_;
    std::set<std::string> folders_seen_;
    LauncherRecords records_;
    std::vector<GamePrefix> found_;
    std::vector<std::string> pending_;
    std::error_code ignored_;
};

bool Newer(const GamePrefix &a, const GamePrefix &b)
{
    if (a.user_reg_written != b.user_reg_written)
        return a.user_reg_written > b.user_reg_written;
    return a.path < b.path;
}

} // namespace

GameSearch SearchGamePrefixes(const fs::path &home)
{
    Search search(home);
    for (const PrefixPlace &place : PrefixPlaces())
        search.Place(place);
    GameSearch found = search.Take();
    std::ranges::sort(found.found, Newer);
    return found;
}

} // namespace profile::prefix
