#pragma once

#include "posix/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Reading the folders and small files where launchers keep prefixes and their records: only
// reads, and passes over what it cannot read.
namespace profile::prefix {

bool EqualsIgnoringCase(std::string_view text, std::string_view lower);

// Whether a path (Windows or Unix, perhaps in double quotes, as Steam keeps it) names the
// game's program, Jazz2.exe in any case.
bool IsGameProgram(std::string_view path);

// Whether a path (perhaps in double quotes) names Wine's own program: wine, wine64, or a
// packaging's wine-stable and the like (Debian's winemenubuilder writes the name of the wine it
// came with).
bool IsWineProgram(std::string_view path);

// Whether a launcher's title or slug names the game ("Jazz Jackrabbit 2",
// "jazz-jackrabbit-2-1700000000"), whatever its case and separators.
bool NamesGame(std::string_view title);

// A file or folder relative to an open folder (`at`), or to the working folder for AT_FDCWD
// and absolute paths. O_NONBLOCK: a FIFO in the way must not hang the save.
posix::UniqueFd OpenAt(int at, const std::string &relative, int flags = 0);

// A launcher's record as read: its text, or why there is none.
struct Record {
    enum class State {
        Missing,    // no such file
        Read,       // `text` holds it
        Unreadable, // there, but not a regular file, over RecordLimit(), or not readable
    };
    State state = State::Missing;
    std::string_view text = {};
};

// The largest record read. Steam's shortcuts.vdf of 3,000 games added by a ROM manager is
// 1.6 MB and Legendary's installed.json of a large library 1.1 MB; ten times that is still a
// record. Past it a file is not one a launcher wrote, and reading and parsing it would take
// the memory and time of the save.
std::size_t RecordLimit();

// A launcher's record, read into `buffer` (kept from call to call, so that its memory is not
// cleared again each time). A FIFO or a device is never read: it may never end.
Record ReadRecord(int at, const std::string &relative, std::string &buffer);

std::string Joined(const std::string &a, std::string_view b);

// An open folder, listed by ForEach; empty when it cannot be read.
class Folder {
public:
    Folder(int at, const std::string &relative)
        : fd_(OpenAt(at, relative, O_DIRECTORY))
    {
    }

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int Fd() const { return fd_.Get(); }

    // Calls `each(name, type)` for every entry; the type is only a hint (DT_UNKNOWN, DT_LNK).
    template <typename Each> void ForEach(Each &&each) const
    {
        if (!fd_)
            return;
        // On a copy of the descriptor, which closedir closes, so that Fd() stays open.
        const int copy = fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0);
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
    }

private:
    posix::UniqueFd fd_;
};

inline bool MayBeDirectory(unsigned char type)
{
    return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

// Whether the folder holds the game's program itself (not in a subfolder).
bool HoldsProgram(int at, const std::string &relative);

} // namespace profile::prefix
