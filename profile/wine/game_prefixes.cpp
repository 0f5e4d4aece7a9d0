#include "game_prefixes.h"

#include "launcher_configs.h"
#include "prefix_places.h"
#include "store_error.h"
#include "unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <set>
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

UniqueFd OpenRegularFile(const fs::path &path, struct stat &info)
{
    // O_NONBLOCK: a FIFO in the way must not hang the save.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return fd;
}

std::string ReadConfig(const fs::path &path)
{
    struct stat info {};
    const UniqueFd fd = OpenRegularFile(path, info);
    if (!fd || static_cast<std::size_t>(info.st_size) > kConfigLimit)
        return {};
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = read(fd.get(), text.data() + done, text.size() - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return text;
}

// Whether user.reg has the game's key or a key below it. Reads block by block, no further than
// the size the file had when opened, and stops at the first such section.
bool HasGameSection(int fd, std::size_t size)
{
    // Each block is searched after the last bytes of the one before, so that a header split
    // between two blocks is seen; the leading newline stands for the start of the file.
    const std::size_t keep = kGameSection.size() + 1;
    std::string buffer = "\n";
    std::size_t total = 0;
    while (total < size) {
        const std::size_t start = buffer.size();
        buffer.resize(start + kBlock);
        const ssize_t got = read(fd, buffer.data() + start, kBlock);
        if (got <= 0)
            return false;
        total += static_cast<std::size_t>(got);
        buffer.resize(start + static_cast<std::size_t>(got));
        const std::string_view text = buffer;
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
        if (buffer.size() > keep)
            buffer.erase(0, buffer.size() - keep);
    }
    return false;
}

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

// Calls `each(name, is_directory)` for the entries of `folder`; does nothing when it cannot be
// read. The type is only a hint here (an unknown one counts as both).
template <typename Each> void ForEachEntry(const fs::path &folder, Each &&each)
{
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        each(name, entry->d_type);
    }
}

bool MayBeDirectory(unsigned char type)
{
    return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

bool HoldsProgram(const fs::path &folder)
{
    bool found = false;
    ForEachEntry(folder, [&](std::string_view name, unsigned char type) {
        found = found || (type != DT_DIR && EqualsIgnoringCase(name, kGameProgram));
    });
    return found;
}

bool HasGameProgram(const fs::path &drive_c)
{
    for (const std::string_view folder : InstallFolders()) {
        const fs::path base = drive_c / folder;
        bool found = false;
        ForEachEntry(base, [&](std::string_view name, unsigned char type) {
            found = found || (MayBeDirectory(type) && HoldsProgram(base / name));
        });
        if (found)
            return true;
    }
    return false;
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
        fs::path base = Root(pattern.substr(0, slash));
        pattern = slash == std::string_view::npos ? std::string_view() : pattern.substr(slash + 1);
        Expand(base, pattern, [&](const fs::path &found) {
            switch (place.kind) {
            case PlaceKind::Prefix:
                Consider(found, true);
                break;
            case PlaceKind::LutrisGames:
                LutrisGame(found);
                break;
            case PlaceKind::SteamRoot:
                SteamRoot(found);
                break;
            }
        });
    }

    std::vector<GamePrefix> Take() { return std::move(found_); }

private:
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

    template <typename Found>
    void Expand(const fs::path &base, std::string_view pattern, Found &&found)
    {
        if (pattern.empty()) {
            found(base);
            return;
        }
        const std::size_t slash = pattern.find('/');
        const std::string_view component = pattern.substr(0, slash);
        const std::string_view rest =
            slash == std::string_view::npos ? std::string_view() : pattern.substr(slash + 1);
        if (!component.starts_with('*')) {
            Expand(base / component, rest, found);
            return;
        }
        const std::string_view suffix = component.substr(1);
        ForEachEntry(base, [&](std::string_view name, unsigned char type) {
            if (name.ends_with(suffix) && (rest.empty() || MayBeDirectory(type)))
                Expand(base / name, rest, found);
        });
    }

    void LutrisGame(const fs::path &config)
    {
        std::string prefix = LutrisGamePrefix(ReadConfig(config));
        if (prefix.starts_with("~/"))
            Consider(home_ / prefix.substr(2), true);
        else if (prefix.starts_with('/'))
            Consider(prefix, true);
    }

    void SteamRoot(const fs::path &root)
    {
        std::vector<fs::path> libraries{root};
        for (const std::string &folder :
             SteamLibraryFolders(ReadConfig(root / "steamapps/libraryfolders.vdf"))) {
            if (folder.starts_with('/'))
                libraries.emplace_back(folder);
        }
        for (const fs::path &library : libraries) {
            Expand(library / "steamapps/compatdata", "*/pfx",
                   [&](const fs::path &prefix) { Consider(prefix, false); });
        }
    }

    // `proton_too`: a folder without user.reg may be one that Proton was given, with the
    // prefix in its "pfx".
    void Consider(const fs::path &folder, bool proton_too)
    {
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            !seen_.emplace(info.st_dev, info.st_ino).second)
            return;
        struct stat user_reg_info {};
        const UniqueFd user_reg = OpenRegularFile(folder / "user.reg", user_reg_info);
        if (!user_reg) {
            if (proton_too)
                Consider(folder / "pfx", false);
            return;
        }
        if (HasGameSection(user_reg.get(), static_cast<std::size_t>(user_reg_info.st_size)) ||
            HasGameProgram(folder / "drive_c"))
            found_.push_back({folder, fs::last_write_time(folder / "user.reg", ignored_)});
    }

    fs::path home_;
    std::set<std::pair<dev_t, ino_t>> seen_;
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
    throw StoreError("the game is in more than one Wine prefix (newest first): " + names +
                     "; nothing was saved. Start Furnelle from a terminal with the one to save "
                     "into, for example: WINEPREFIX=" +
                     ShellWord(found.front().path.string()) + " furnelle");
}

} // namespace profile::wine
