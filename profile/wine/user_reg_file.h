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
    // link stays a link. Throws StoreError.
    explicit UserRegFile(const std::filesystem::path &user_reg);

    const std::filesystem::path &path() const { return path_; }
    std::string_view text() const { return {buffer_.data(), size_}; }

    // Replaces the whole file at once with text() changed by `edits` (in file order, as
    // PlanValue gives them): a temporary file beside it, synced, renamed over it and the
    // directory synced, with the old file's mode and owner. The unchanged parts are written
    // straight from the file as read, so a large file is never held twice. A kill at any moment
    // leaves either the old file or the new one. `before_rename` may throw to abandon the change.
    void Replace(const std::vector<TextEdit> &edits, const std::function<void()> &before_rename);

private:
    std::filesystem::path path_;
    UniqueFd fd_;
    struct stat info_ {};
    FileBuffer buffer_;
    std::size_t size_ = 0;
};

} // namespace profile::wine
