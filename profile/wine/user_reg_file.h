#pragma once

#include "file_buffer.h"
#include "posix/unique_fd.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace profile::wine {

// A prefix's user.reg, held open and locked against our other writers from reading to
// replacing, so that two saves at once never lose one another's value. It offers a save's steps
// on the file, each called once and in this order: read (the constructor), WriteTemporary,
// SyncTemporary, SwapIn, SyncFolder. It knows nothing of what the bytes mean.
//
// A file of one link is replaced by a new file written beside it: a kill at any moment leaves
// either the old file or the new one. A file of more than one link is rewritten in place, as Wine
// rewrites it, so that every link keeps seeing the same file; a kill in the middle of that write
// can cut it, as it can Wine's own. Every step throws RegistryError; a file size limit fails like
// any other write, and never raises SIGXFSZ.
class UserRegFile {
public:
    // Opens, locks and reads the file. Resolves a symlinked user.reg to its target, which is the
    // file that gets replaced, so the link stays a link. Refuses at once what is not a regular
    // file (a FIFO would block the read for ever), and a file of another user than the one
    // saving, unless that is root: the file that replaces it would be theirs.
    explicit UserRegFile(const std::filesystem::path &user_reg);
    ~UserRegFile();

    UserRegFile(const UserRegFile &) = delete;
    UserRegFile &operator=(const UserRegFile &) = delete;

    const std::filesystem::path &Path() const { return path_; }
    uid_t Owner() const { return info_.st_uid; }
    std::string_view Text() const { return {buffer_.Data(), size_}; }

    // The new content is `pieces` one after the other; they must stay valid until SwapIn(). A
    // file of one link gets it as a temporary file beside it, with the file's owner, group and
    // mode, or the save stops here. A
    // file of more than one link gets nothing yet, but its room is made sure of: a file size
    // limit is checked, and on a copy-on-write file system, where an overwrite needs free room
    // that nothing reserves, the part that changes is written beside it over as many blocks.
    void WriteTemporary(std::vector<std::string_view> pieces);
    // Syncs what WriteTemporary wrote. The copy that proves the room goes again, and its room
    // is made free for the rewrite.
    void SyncTemporary();

    enum class Outcome { Replaced, ChangedMeanwhile };

    // Puts the new content in the file's place, unless the file at Path() is no longer the one
    // read (a wineserver saved it on its way out meanwhile): then nothing is changed, and the
    // caller reads it again. A file of one link is swapped with the temporary file, and what was
    // moved aside checked to be the file read, else swapped back. A file of more than one link is
    // rewritten from its first changed byte and synced; a write that fails puts the old bytes
    // back.
    Outcome SwapIn();
    // Syncs the folder, which makes the swap durable. Nothing for a file rewritten in place.
    void SyncFolder();

private:
    class Temporary;
    class FileSizeSignalHeld;

    bool RewritesInPlace() const { return info_.st_nlink > 1; }
    void KeepOwnerGroupAndMode(int fd, const std::filesystem::path &path) const;
    // Whether the file at Path() is still the one read: the same device and inode, size,
    // modification and change times.
    bool Unchanged() const;
    // How many bytes at the start of the new content are those of Text() already.
    std::size_t UnchangedStart() const;
    Outcome RewriteInPlace();

    std::unique_ptr<FileSizeSignalHeld> signal_held_; // first in, last out
    std::filesystem::path path_;
    posix::UniqueFd fd_;
    struct stat info_ {};
    FileBuffer buffer_;
    std::size_t size_ = 0;
    std::vector<std::string_view> pieces_;
    std::unique_ptr<Temporary> temporary_;
    bool swapped_ = false;
};

} // namespace profile::wine
