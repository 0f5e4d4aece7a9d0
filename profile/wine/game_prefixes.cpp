#include "game_prefixes.h"

#include "errors.h"
#include "launcher_configs.h"
#include "prefix_places.h"
#include "unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace profile::wine {

namespace fs = std::filesystem;

namespace {

// Launcher configurations are a few kilobytes; anything far larger is not one.
constexpr std::size_t kConfigLimit = 1 << 20;
constexpr std::size_t kBlock = 1 << 16;
// The game's key as a section of user.reg names it, lower-cased; Wine matches keys ignoring case.
constexpr std::string_view kGameSection =
    "[software\\\\epic megagames\\\\jazz jackrabbit 2 special edition";
constexpr std::string_view kGameProgram = "jazz2.exe";

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower)
{
    return std::ranges::equal(text, lower, [](char a, char b) { return Lower(a) == b; });
}

// A file or folder relative to an open folder (`at`), or to the working folder for AT_FDCWD
// and absolute paths. O_NONBLOCK: a FIFO in the way must not hang the save.
UniqueFd OpenAt(int at, const std::string &relative, int flags = 0)
{
    return UniqueFd(openat(at, relative.empty() ? "." : relative.c_str(),
                           O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags));
}

// A launcher's configuration, read into `buffer` (kept from call to call, so that its memory
// is not cleared again each time); empty when it cannot be read or is too large to be one.
std::string_view ReadConfig(int at, const std::string &relative, std::string &buffer)
{
    const UniqueFd fd = OpenAt(at, relative);
    if (!fd)
        return {};
    std::size_t done = 0;
    for (;;) {
        if (buffer.size() < done + kBlock)
            buffer.resize(done + kBlock);
        const ssize_t got = read(fd.get(), buffer.data() + done, kBlock);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
        if (done > kConfigLimit)
            return {};
        // A regular file gives all it has at once; asking again only to hear "end" costs time.
        if (static_cast<std::size_t>(got) < kBlock)
            break;
    }
    return {buffer.data(), done};
}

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

// An open folder, listed by forEach; empty when it cannot be read.
class Folder {
public:
    Folder(int at, const std::string &relative)
        : fd_(OpenAt(at, relative, O_DIRECTORY))
    {
    }

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }

    // Calls `each(name, type)` for every entry; the type is only a hint (DT_UNKNOWN, DT_LNK).
    template <typename Each> void forEach(Each &&each) const
    {
        if (!fd_)
            return;
#ifdef __linux__
        // getdents64 itself: fdopendir and readdir cost two more system calls per folder.
        alignas(8) std::array<char, 16384> buffer;
        for (;;) {
            const long got = syscall(SYS_getdents64, fd_.get(), buffer.data(), buffer.size());
            if (got <= 0)
                return;
            for (long at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const LinuxDirent *>(buffer.data() + at);
                const std::string_view name = entry->name;
                if (name != "." && name != "..")
                    each(std::string(name), entry->type);
                at += entry->length;
            }
        }
#else
        const int copy = fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
        const std::unique_ptr<DIR, int (*)(DIR *)> dir(copy < 0 ? nullptr : fdopendir(copy),
                                                       closedir);
        if (!dir) {
            if (copy >= 0)
                close(copy);
            return;
        }
        while (const dirent *entry = readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                each(std::string(name), entry->d_type);
        }
#endif
    }

private:
#ifdef __linux__
    struct LinuxDirent {
        std::uint64_t inode;
        std::int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
#endif

    UniqueFd fd_;
};

std::string Joined(const std::string &a, std::string_view b)
{
    return a.empty() ? std::string(b) : a + "/" + std::string(b);
}

bool MayBeDirectory(unsigned char type)
{
    return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

bool IsOneOf(std::string_view name, std::span<const std::string_view> names)
{
    return std::ranges::find(names, name) != names.end();
}

bool HoldsProgram(int at, const std::string &relative)
{
    bool found = false;
    Folder(at, relative).forEach([&](const std::string &name, unsigned char type) {
        found = found || (type != DT_DIR && EqualsIgnoringCase(name, kGameProgram));
    });
    return found;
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
    folder.forEach([&](const std::string &name, unsigned char type) {
        if (found || !MayBeDirectory(type) || IsOneOf(name, WineFolders()))
            return;
        const std::string below = Joined(path, name);
        if (IsOneOf(below, InstallFolders()) || LeadsToInstallFolder(below))
            found = InstallFolderHolds(Folder(folder.fd(), name), below);
        else if (games_here)
            found = HoldsProgram(folder.fd(), name);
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
        std::string_view pattern = place.pattern;
        const std::size_t slash = pattern.find('/');
        const fs::path root = Root(pattern.substr(0, slash));
        pattern = slash == std::string_view::npos ? std::string_view() : pattern.substr(slash + 1);
        const int base = RootFolder(root);
        if (base < 0)
            return;
        Expand(base, root, {}, pattern,
               [&](int at, const fs::path &at_path, const std::string &relative) {
                   switch (place.kind) {
                   case PlaceKind::Prefix:
                       Consider(at, at_path, relative, place.proton_inside);
                       break;
                   case PlaceKind::LutrisGames:
                       LutrisGame(ReadConfig(at, relative, buffer_));
                       break;
                   case PlaceKind::SteamRoot:
                       SteamRoot(at, at_path, relative);
                       break;
                   }
               });
    }

    std::vector<GamePrefix> Take() { return std::move(found_); }

private:
    // The home and the XDG folders, each opened once for all places.
    int RootFolder(const fs::path &root)
    {
        auto [it, added] = roots_.try_emplace(root.string());
        if (added)
            it->second = OpenAt(AT_FDCWD, root.string(), O_DIRECTORY);
        return it->second ? it->second.get() : -1;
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
        folder.forEach([&](const std::string &name, unsigned char type) {
            if (name.ends_with(suffix) && (rest.empty() || MayBeDirectory(type)))
                Expand(folder.fd(), folder_path, name, rest, found);
        });
    }

    void LutrisGame(std::string_view config)
    {
        const std::string prefix = LutrisGamePrefix(config);
        if (prefix.starts_with("~/"))
            Consider(AT_FDCWD, {}, (home_ / prefix.substr(2)).string(), false);
        else if (prefix.starts_with('/'))
            Consider(AT_FDCWD, {}, prefix, false);
    }

    // Each Steam folder once: ~/.steam/steam links to the Steam folder, and every
    // libraryfolders.vdf names the Steam folder it is in among its libraries.
    void SteamRoot(int at, const fs::path &root, const std::string &relative,
                   bool read_libraries = true)
    {
        const Folder folder(at, relative);
        struct stat info {};
        if (!folder || fstat(folder.fd(), &info) != 0 ||
            !seen_libraries_.emplace(info.st_dev, info.st_ino).second)
            return;
        Expand(folder.fd(), root / relative, "steamapps/compatdata", "*/pfx",
               [&](int prefix_at, const fs::path &prefix_root, const std::string &prefix) {
                   Consider(prefix_at, prefix_root, prefix, false);
               });
        if (!read_libraries)
            return;
        for (const std::string &library : SteamLibraryFolders(
                 ReadConfig(folder.fd(), "steamapps/libraryfolders.vdf", buffer_))) {
            if (library.starts_with('/'))
                SteamRoot(AT_FDCWD, {}, library, false);
        }
    }

    // The folder `relative` of the open folder `at`, whose path is `root`.
    void Consider(int at, const fs::path &root, const std::string &relative, bool proton_inside)
    {
        const UniqueFd user_reg = OpenAt(at, Joined(relative, "user.reg"));
        struct stat info {};
        if (!user_reg) {
            if (proton_inside)
                Consider(at, root, Joined(relative, "pfx"), false);
            return;
        }
        // A prefix reached by two ways (a link, a configuration naming a folder also looked
        // in) has one user.reg.
        if (fstat(user_reg.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            !seen_.emplace(info.st_dev, info.st_ino).second)
            return;
        if (HasGameSection(user_reg.get(), static_cast<std::size_t>(info.st_size), buffer_) ||
            HasGameProgram(at, relative)) {
            const fs::path path = root.empty() ? fs::path(relative) : root / relative;
            found_.push_back({path, fs::last_write_time(path / "user.reg", ignored_)});
        }
    }

    fs::path home_;
    std::map<std::string, UniqueFd> roots_;
    std::string buffer_;
    std::set<std::pair<dev_t, ino_t>> seen_;
    std::set<std::pair<dev_t, ino_t>> seen_libraries_;
    std::vector<GamePrefix> found_;
    std::error_code ignored_;
};

bool Newer(const GamePrefix &a, const GamePrefix &b)
{
    if (a.user_reg_written != b.user_reg_written)
        return a.user_reg_written > b.user_reg_written;
    return a.path < b.path;
}

// A path as the shell takes it back, quoted only when it needs to be.
std::string ShellWord(const std::string &text)
{
    const bool plain = !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._-+,:@%").find(c) != std::string_view::npos;
    });
    if (plain)
        return text;
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::vector<GamePrefix> FindGamePrefixes(const fs::path &home)
{
    Search search(home);
    for (const PrefixPlace &place : PrefixPlaces())
        search.Place(place);
    std::vector<GamePrefix> found = search.Take();
    std::ranges::sort(found, Newer);
    return found;
}

std::optional<fs::path> FindGamePrefix(const fs::path &home)
{
    const std::vector<GamePrefix> found = FindGamePrefixes(home);
    if (found.empty())
        return std::nullopt;
    if (found.size() == 1)
        return found.front().path;
    std::string names;
    for (const GamePrefix &prefix : found)
        names += (names.empty() ? "" : ", ") + prefix.path.string();
    throw RegistryError("the game is in more than one Wine prefix (newest first): " + names +
                        "; nothing was saved. Start Furnelle from a terminal with the one to save "
                        "into, for example: WINEPREFIX=" +
                        ShellWord(found.front().path.string()) + " furnelle");
}

} // namespace profile::wine
