#include "wine_menus.h"

#include "shell_assignments.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

// The Start Menu's folders nest; far deeper than this is not one an installer made.
constexpr int kDepthLimit = 16;

// A value's own escapes, as desktop entries write them in a string: \s, \n, \t, \r, \\.
std::string Unescaped(std::string_view value)
{
    std::string out;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '\\' || at + 1 == value.size()) {
            out += value[at];
            continue;
        }
        switch (value[++at]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += value[at];
            break;
        }
    }
    return out;
}

bool IsVariableAssignment(std::string_view word)
{
    const std::size_t equals = word.find('=');
    return equals != std::string_view::npos && equals > 0 &&
           std::ranges::all_of(word.substr(0, equals), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_';
           });
}

// The file name of a path in either form ("C:\\...\\Jazz2.exe", ".../Jazz Jackrabbit 2.lnk").
std::string_view FileName(std::string_view path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

class MenuReader {
public:
    MenuReader(const LauncherPlace &place, LauncherRecords &out)
        : place_(place)
        , out_(out)
    {
    }

    // winemenubuilder's entries below the folder (and its folders, to the depth the Start
    // Menu's have), or, with `deep` false, in it alone.
    void Read(const fs::path &folder, int depth, bool deep)
    {
        const Folder listing(AT_FDCWD, folder.string());
        // Each folder once, so that links among them cost no more than the folders.
        struct stat info {};
        if (!listing || fstat(listing.Fd(), &info) != 0 ||
            !read_.insert({info.st_dev, info.st_ino}).second)
            return;
        for (const std::string &name : Entries(listing, "", false)) {
            if (name.ends_with(".desktop")) {
                if (const auto entry =
                        ReadFile(listing.Fd(), folder, name, buffer_, out_, ParseDesktopEntry))
                    Take(*entry);
            } else if (deep && depth < kDepthLimit && IsDirectory(folder / name)) {
                Read(folder / name, depth + 1, deep);
            }
        }
    }

private:
    // The prefix the entry's command runs in: Exec=env WINEPREFIX="..." wine ..., as
    // winemenubuilder's write_desktop_entry writes it (newer Wine: env "WINEPREFIX=..."), and
    // Wine's own ~/.wine when it sets none. An entry of another program is not Wine's record.
    void Take(const WineMenuEntry &entry)
    {
        std::map<std::string, std::string> environment;
        auto word = entry.command.begin();
        if (word != entry.command.end() && FileName(*word) == "env") {
            for (++word; word != entry.command.end() && IsVariableAssignment(*word); ++word) {
                const std::size_t equals = word->find('=');
                environment[word->substr(0, equals)] = word->substr(equals + 1);
            }
        }
        if (word == entry.command.end() || !IsWineProgram(*word))
            return;
        const auto prefix = environment.find("WINEPREFIX");
        // Its link (start.exe /Unix ....lnk) or the program, named after the game, or the
        // shortcut's own name.
        const bool names_game =
            NamesGame(entry.name) ||
            std::any_of(word + 1, entry.command.end(), [](const auto &arg) {
                return IsGameProgram(arg) || (arg.ends_with(".lnk") && NamesGame(FileName(arg)));
            });
        const fs::path path = prefix == environment.end() || prefix->second.empty()
                                  ? place_.home / ".wine"
                                  : fs::path(prefix->second);
        // winemenubuilder runs in the prefix it names, so that prefix was made; an entry whose
        // prefix is gone was left behind when it was removed, and tells nothing of the game.
        if (path.is_absolute() && !Exists(path / "user.reg"))
            return;
        out_.prefixes.push_back({place_.launcher, path, names_game, false});
    }

    const LauncherPlace &place_;
    LauncherRecords &out_;
    std::string buffer_;
    std::set<std::pair<dev_t, ino_t>> read_;
};

} // namespace

std::optional<std::vector<std::string>> DesktopExecArguments(std::string_view exec)
{
    // Desktops split it as a shell does, without expanding anything. Wine before 9.x wrote each
    // reserved character behind a backslash, which outside quotes quotes it as well.
    const std::optional<std::vector<ShellWord>> words = ShellWords(exec, nullptr);
    if (!words)
        return std::nullopt;
    std::vector<std::string> arguments;
    for (const ShellWord &word : *words)
        arguments.push_back(word.text);
    return arguments;
}

std::optional<WineMenuEntry> ParseDesktopEntry(std::string_view text)
{
    WineMenuEntry entry;
    bool in_entry = false;
    bool seen_entry = false;
    std::optional<std::string> exec;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.starts_with('#'))
            continue;
        if (line.starts_with('[')) {
            in_entry = line == "[Desktop Entry]";
            seen_entry = seen_entry || in_entry;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_entry || equals == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, equals);
        while (key.ends_with(' '))
            key.remove_suffix(1);
        std::string_view value = line.substr(equals + 1);
        while (value.starts_with(' '))
            value.remove_prefix(1);
        if (key == "Name")
            entry.name = Unescaped(value);
        else if (key == "Exec")
            exec = Unescaped(value);
    }
    if (!seen_entry)
        return std::nullopt;
    if (exec) {
        std::optional<std::vector<std::string>> command = DesktopExecArguments(*exec);
        if (!command)
            return std::nullopt;
        entry.command = std::move(*command);
    }
    return entry;
}

std::optional<std::string> ParseDesktopFolder(std::string_view dirs, std::string_view home)
{
    // Lines of NAME="value", the value "$HOME/..." or an absolute path, with a backslash
    // quoting the character after it, as xdg-user-dirs-update writes them and Wine's shell32
    // reads them; "#" starts a comment.
    std::string found;
    while (!dirs.empty()) {
        const std::size_t end = dirs.find('\n');
        std::string_view line = dirs.substr(0, end);
        dirs = end == std::string_view::npos ? std::string_view() : dirs.substr(end + 1);
        while (line.starts_with(' ') || line.starts_with('\t'))
            line.remove_prefix(1);
        if (!line.starts_with("XDG_DESKTOP_DIR"))
            continue;
        line.remove_prefix(15);
        while (line.starts_with(' ') || line.starts_with('\t'))
            line.remove_prefix(1);
        if (!line.starts_with("=\""))
            return std::nullopt;
        line.remove_prefix(2);
        std::string value;
        if (line.starts_with("$HOME")) {
            value = home;
            line.remove_prefix(5);
        } else if (!line.starts_with('/')) {
            return std::nullopt;
        }
        std::size_t at = 0;
        for (; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\' && at + 1 < line.size())
                ++at;
            value += line[at];
        }
        if (at == line.size())
            return std::nullopt;
        found = std::move(value);
    }
    return found;
}

void ReadWineMenuRecords(const LauncherPlace &place, LauncherRecords &out)
{
    MenuReader reader(place, out);
    reader.Read(place.folder, 0, true);
    // winemenubuilder writes a desktop file for a shortcut on the Windows desktop into the
    // prefix's desktop folder, which Wine links to the XDG one.
    std::string buffer;
    fs::path desktop = place.home / "Desktop";
    if (!place.also.empty()) {
        const auto named =
            ReadFile(place.also / "user-dirs.dirs", buffer, out, [&](std::string_view dirs) {
                return ParseDesktopFolder(dirs, place.home.string());
            });
        if (named && !named->empty())
            desktop = *named;
    }
    // A desktop folder that is the home itself holds far more than desktop files.
    if (desktop.is_absolute() &&
        (desktop / "").lexically_normal() != (place.home / "").lexically_normal())
        reader.Read(desktop, 0, false);
}

} // namespace profile::prefix
