#pragma once

#include "file_buffer.h"
#include "unique_fd.h"
#include "user_reg_edit.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace profile::wine {

// A prefix's user.reg, held open and locked against our other writers from reading to
// replacing, so that two saves at once never lose one another's value.
class UserRegFile {
public:
    // Resolves a symlinked user.reg to its target, which is the file that gets replaced, so the
    // link stays a link. Refuses at once what is not a regular file (a FIFO would block the read
    // for ever). Throws RegistryError.
    explicit UserRegFile(const std::filesystem::path &user_reg);

    const std::filesystem::path &path() const { return path_; }
    std::string_view text() const { return {buffer_.data(), size_}; }

    enum class Outcome { Replaced, ChangedMeanwhile };

    // What a save changes in text(): the edits that PlanValue gives, or throws.
    using Check = std::function<std::vector<TextEdit>()>;

    // Replaces the file with text() changed by the edits `check` returns, keeping its mode and
    // owner. `ahead` is what they are expected to be (PlanValueUnchecked): a file of one link is
    // written with those and synced while `check` runs, then written again should `check`
    // differ. `before_replace` may throw to abandon the change, as may `check`.
    //
    // A file of one link gets a temporary file beside it, synced, swapped in for it at once and
    // the directory synced: a kill at any moment leaves either the old file or the new one. A
    // file of more than one link is rewritten in place, as Wine rewrites it, so that every link
    // keeps seeing the same file; its room is taken first (on a copy-on-write file system, proven
    // by writing the changed part beside it), and a failed write puts the old bytes back. A kill
    // in the middle of that write can still leave it cut, as it can Wine's own. A file size
    // limit is refused before the first byte, and never raises SIGXFSZ.
    //
    // Nothing is changed, and ChangedMeanwhile returned, when the file at path() is no longer the
    // one read (a wineserver saved it on its way out while it was being read): the caller reads
    // it again.
    Outcome replace(const std::vector<TextEdit> &ahead, const Check &check,
                    const std::function<void()> &before_replace);

private:
    // Whether the file at path() is still the one read: the same device and inode, size,
    // modification and change times.
    bool unchanged() const;
    Outcome replaceByRename(const std::vector<TextEdit> &ahead, const Check &check,
                            const std::function<void()> &before_replace);
    Outcome replaceInPlace(const std::vector<TextEdit> &edits,
                           const std::function<void()> &before_replace);

    std::filesystem::path path_;
    UniqueFd fd_;
    struct stat info_ {};
    FileBuffer buffer_;
    std::size_t size_ = 0;
};

} // namespace profile::wine
