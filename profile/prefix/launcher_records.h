#pragma once

#include "prefix_files.h"

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the launchers' own files say, as each launcher's reader (lutris.cpp, heroic.cpp, ...)
// leaves it for the search, and what those readers share.
namespace profile::prefix {

// A prefix that a launcher's record names.
struct PrefixRecord {
    std::string launcher;
    std::filesystem::path prefix; // or, with proton_inside, a Proton folder with it in "pfx"
    bool names_game = false;      // the record is of the game: its program, or its name
    bool proton_inside = true;    // "pfx" of `prefix` when `prefix` itself is none
};

// A folder in which a launcher makes one prefix per entry (entries' "pfx" too, for Proton).
struct PrefixFolder {
    std::string launcher;
    std::filesystem::path folder;
    bool two_levels = false; // the entries of its entries as well
};

// What the launchers' own files say, in the order read.
struct LauncherRecords {
    std::vector<PrefixRecord> prefixes;
    std::vector<PrefixFolder> folders;
    // Files that exist but were skipped: they do not parse, cannot be read, or are far larger
    // than a launcher writes (RecordLimit()).
    std::vector<std::filesystem::path> unreadable;
    // Records of the game that name no prefix for it yet, as sentences.
    std::vector<std::string> unplaced;
    // Folders (by device and inode) whose records were read already in this search, so that
    // one reached again through a link (~/.steam/steam) is read once.
    std::set<std::pair<dev_t, ino_t>> read_folders;
};

// Where one launcher keeps its records, as its place in PrefixPlaces() resolves for this home.
struct LauncherPlace {
    std::string launcher;
    std::filesystem::path home;
    std::filesystem::path folder; // the place's pattern
    std::filesystem::path also;   // the place's second folder; empty when it has none
};

// One launcher's reader of its records: what it finds goes into `out`.
using ReadRecords = void (*)(const LauncherPlace &place, LauncherRecords &out);

bool Exists(const std::filesystem::path &path);
bool IsDirectory(const std::filesystem::path &path);

// Whether the folder is a Wine prefix: user.reg and drive_c.
bool IsPrefix(const std::filesystem::path &folder);

// "~" and "~/..." as the launchers' own expanduser reads them.
std::filesystem::path Expanded(const std::string &path, const std::filesystem::path &home);

// "$NAME" and "${NAME}" replaced by the variable's value, as Python's os.path.expandvars does
// (and CrossOver its settings): a variable that is not set is left as it is written.
std::string WithVariables(const std::string &text);

// The names of a folder's entries that end with `suffix` (only those that may be folders, with
// `folders`), sorted so that records are read in the same order every time.
std::vector<std::string> Entries(const Folder &folder, std::string_view suffix, bool folders);

// A launcher's file `name` in the open folder `at` (whose path is `folder`), parsed by `parse`;
// none when it is missing, and named in `out` when it is there but cannot be read or does not
// parse.
template <typename Parse>
auto ReadFile(int at, const std::filesystem::path &folder, const std::string &name,
              std::string &buffer, LauncherRecords &out, Parse &&parse)
    -> decltype(parse(std::string_view()))
{
    const Record record = ReadRecord(at, name, buffer);
    if (record.state == Record::State::Missing)
        return std::nullopt;
    if (record.state == Record::State::Read) {
        if (auto parsed = parse(record.text))
            return parsed;
    }
    out.unreadable.push_back(folder / name);
    return std::nullopt;
}

template <typename Parse>
auto ReadFile(const std::filesystem::path &file, std::string &buffer, LauncherRecords &out,
              Parse &&parse)
{
    return ReadFile(AT_FDCWD, {}, file.string(), buffer, out, parse);
}

} // namespace profile::prefix
