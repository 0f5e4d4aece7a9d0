#pragma once

#include "unique_fd.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace profile::wine {

// A prefix's user.reg, held open and locked against our other writers from reading to
// replacing, so that two saves at once never lose one another's value.
class UserRegFile {
public:
    // Resolves a symlinked user.reg to its target, which is the file that gets replaced, so the
    // link stays a link. Throws StoreError.
    explicit UserRegFile(const std::filesystem::path &user_reg);

    const std::filesystem::path &path() const { return path_; }
    const std::string &text() const { return text_; }

    // Replaces the whole file at once: a temporary file beside it, synced, renamed over it and
    // the directory synced, with the old file's mode and owner. A kill at any moment leaves
    // either the old file or the new one. `before_rename` may throw to abandon the change.
    void Replace(const std::string &text, const std::function<void()> &before_rename);

private:
    std::filesystem::path path_;
    UniqueFd fd_;
    struct stat info_ {};
    std::string text_;
};

} // namespace profile::wine
