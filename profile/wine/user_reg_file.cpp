#include "user_reg_file.h"

#include "store_error.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <string_view>

namespace profile::wine {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string &what, const fs::path &path, int error)
{
    throw StoreError(what + " " + path.string() + ": " + ErrnoReason(error));
}

constexpr std::string_view kTemporarySuffix = ".furnelle-";
constexpr std::size_t kTemporaryRandom = 6; // the "XXXXXX" of mkostemp

// A save killed between making its temporary file and renaming it leaves that file behind, as
// large as user.reg, and nothing else would ever remove it. Only names this store makes, and only
// files old enough to belong to no save still running, so a live save never loses its file.
void RemoveStaleTemporaries(const fs::path &target)
{
    const std::string stem = target.filename().string() + std::string(kTemporarySuffix);
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    std::error_code error;
    for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != stem.size() + kTemporaryRandom || !name.starts_with(stem) ||
            !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; }))
            continue;
        std::error_code ignored;
        if (it->symlink_status(ignored).type() != fs::file_type::regular)
            continue;
        const auto written = it->last_write_time(ignored);
        if (!ignored && written < cutoff)
            fs::remove(it->path(), ignored);
    }
}

// Removes the temporary file unless it has become user.reg.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path &target)
        : path_(target.string() + std::string(kTemporarySuffix) +
                std::string(kTemporaryRandom, 'X'))
    {
        std::string name = path_.string();
        fd_ = UniqueFd(mkostemp(name.data(), O_CLOEXEC));
        if (!fd_)
            Fail("cannot write in", target.parent_path(), errno);
        path_ = name;
    }
    ~TemporaryFile()
    {
        if (!kept_)
            unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    int fd() const { return fd_.get(); }
    const fs::path &path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    fs::path path_;
    UniqueFd fd_;
    bool kept_ = false;
};

void WriteAll(int fd, std::string_view text, const fs::path &path)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("cannot write", path, n < 0 ? errno : ENOSPC);
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

UserRegFile::UserRegFile(const fs::path &user_reg)
{
    std::error_code error;
    path_ = fs::is_symlink(user_reg, error) ? fs::canonical(user_reg, error) : user_reg;
    if (error)
        throw StoreError("cannot follow the link " + user_reg.string() + ": " + error.message());

    // Another save may replace the file while we wait for the lock; then lock the new one.
    for (;;) {
        fd_ = UniqueFd(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd_)
            Fail("cannot open", path_, errno);
        if (flock(fd_.get(), LOCK_EX) != 0)
            Fail("cannot lock", path_, errno);
        struct stat now {};
        if (fstat(fd_.get(), &info_) != 0)
            Fail("cannot read", path_, errno);
        if (stat(path_.c_str(), &now) == 0 && now.st_ino == info_.st_ino &&
            now.st_dev == info_.st_dev)
            break;
    }
    if (!S_ISREG(info_.st_mode))
        throw StoreError(path_.string() + " is not a regular file");
    if ((info_.st_mode & S_IWUSR) == 0)
        throw StoreError(path_.string() + " is read-only; make it writable to save");

    // One byte more than fstat says, so that the end is found without a second buffer; a file
    // that grew meanwhile is read on into a larger one.
    buffer_ = FileBuffer(static_cast<std::size_t>(info_.st_size) + 1);
    for (;;) {
        if (size_ == buffer_.capacity()) {
            FileBuffer larger(buffer_.capacity() * 2);
            std::copy_n(buffer_.data(), size_, larger.data());
            buffer_ = std::move(larger);
        }
        const ssize_t n = read(fd_.get(), buffer_.data() + size_, buffer_.capacity() - size_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("cannot read", path_, errno);
        if (n == 0)
            break;
        size_ += static_cast<std::size_t>(n);
    }
}

void UserRegFile::Replace(const std::vector<TextEdit> &edits,
                          const std::function<void()> &before_rename)
{
    // First, so that a disk filled by leftovers has room again for this save.
    RemoveStaleTemporaries(path_);
    TemporaryFile temporary(path_);
    const std::string_view old = text();
    std::size_t copied = 0;
    for (const TextEdit &edit : edits) {
        WriteAll(temporary.fd(), old.substr(copied, edit.begin - copied), path_);
        WriteAll(temporary.fd(), edit.text, path_);
        copied = edit.end;
    }
    WriteAll(temporary.fd(), old.substr(copied), path_);
    if (geteuid() == 0)
        (void)fchown(temporary.fd(), info_.st_uid, info_.st_gid);
    if (fchmod(temporary.fd(), info_.st_mode & 07777) != 0)
        Fail("cannot set the mode of", temporary.path(), errno);
    if (fsync(temporary.fd()) != 0)
        Fail("cannot write", path_, errno);
    before_rename();
    if (rename(temporary.path().c_str(), path_.c_str()) != 0)
        Fail("cannot replace", path_, errno);
    temporary.Keep();

    // The rename is only durable once the directory that records it is. The new file is in
    // place by now, so a file system that cannot sync a directory is no reason to report failure.
    const UniqueFd directory(open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory)
        (void)fsync(directory.get());
}

} // namespace profile::wine
