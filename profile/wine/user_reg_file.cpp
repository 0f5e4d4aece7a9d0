#include "user_reg_file.h"

#include "errors.h"
#include "posix/errno_reason.h"
#include "posix/regular_file.h"
#include "posix/user_name.h"

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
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
    throw RegistryError(what + " " + path.string() + ": " + posix::ErrnoReason(error));
}

// ".user.reg.furnelle-XXXXXX.tmp": hidden, and of a form nobody names a copy of their own by,
// since whatever matches it is removed.
constexpr std::string_view kTemporaryMiddle = ".furnelle-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::size_t kTemporaryRandom = 6; // the "XXXXXX" of mkostemps

std::string TemporaryStem(const fs::path &target)
{
    return "." + target.filename().string() + std::string(kTemporaryMiddle);
}

bool IsOurTemporary(std::string_view name, std::string_view stem)
{
    if (name.size() != stem.size() + kTemporaryRandom + kTemporaryEnd.size() ||
        !name.starts_with(stem) || !name.ends_with(kTemporaryEnd))
        return false;
    const std::string_view random = name.substr(stem.size(), kTemporaryRandom);
    return std::all_of(random.begin(), random.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// A save killed between making its temporary file and renaming it leaves that file behind, as
// large as user.reg, and nothing else would ever remove it. Only names this backend makes, files of
// this user with no other link, and only files old enough to belong to no save still running.
void RemoveStaleTemporaries(const fs::path &target)
{
    const std::string stem = TemporaryStem(target);
    const auto cutoff = std::chrono::system_clock::now() - std::chrono::minutes(1);
    std::error_code error;
    for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const fs::path &path = it->path();
        struct stat info {};
        if (!IsOurTemporary(path.filename().string(), stem) || lstat(path.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_nlink != 1)
            continue;
        if (std::chrono::system_clock::from_time_t(info.st_mtime) < cutoff)
            unlink(path.c_str());
    }
}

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

// Writes at `offset`; the errno of a failure, or 0.
int WriteAllAt(int fd, std::string_view text, off_t offset)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = pwrite(fd, text.data() + written, text.size() - written,
                                 offset + static_cast<off_t>(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string GroupName(gid_t gid)
{
    if (const group *entry = getgrgid(gid); entry && entry->gr_name && *entry->gr_name)
        return entry->gr_name;
    return "gid " + std::to_string(gid);
}

bool SameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same file, not written since: what a rename leaves of a file (its change time moves).
bool SameContent(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           SameTime(a.st_mtim, b.st_mtim);
}

// Swaps two names at once; false, with errno set, where the system or file system cannot.
bool Exchange(const fs::path &a, const fs::path &b)
{
#ifdef RENAME_EXCHANGE
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
    errno = ENOSYS;
    return false;
#endif
}

std::size_t TotalSize(const std::vector<std::string_view> &pieces)
{
    std::size_t size = 0;
    for (const std::string_view piece : pieces)
        size += piece.size();
    return size;
}

// Writes `pieces` from byte `from` of their whole on, to `fd` at `offset`; the errno of a failure,
// or 0.
int WritePiecesAt(int fd, const std::vector<std::string_view> &pieces, std::size_t from,
                  off_t offset)
{
    std::size_t at = 0;
    for (const std::string_view piece : pieces) {
        const std::size_t end = at + piece.size();
        if (end > from) {
            const std::size_t skip = from > at ? from - at : 0;
            if (const int error = WriteAllAt(fd, piece.substr(skip), offset); error != 0)
                return error;
            offset += static_cast<off_t>(piece.size() - skip);
        }
        at = end;
    }
    return 0;
}

// Whether rewriting a file in place may need free room as large as what is rewritten, which
// fallocate does not reserve: so on a copy-on-write file system (btrfs, ZFS, bcachefs, and XFS for
// the blocks it shares between files), which writes every change to new blocks. Only the file
// systems known to overwrite a block where it lies are taken not to: any other, and one that
// shows another's files under its own name (bindfs or fuse-overlayfs over a btrfs report "fuse",
// an overlayfs "overlay"), may be copy-on-write beneath.
bool WritesGoToNewBlocks(int fd)
{
#ifdef __linux__
    constexpr unsigned long kExt = 0xef53; // ext2, ext3 and ext4
    constexpr unsigned long kTmpfs = 0x01021994;
    struct statfs info {};
    if (fstatfs(fd, &info) != 0)
        return true;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type != kExt && type != kTmpfs;
#else
    (void)fd;
    return true;
#endif
}

// Copy-on-write file systems free the blocks of a removed file only as they commit, which this
// makes happen now. A FUSE file system passes it on to none beneath; a btrfs there still commits
// of itself when a write finds no room.
void ReclaimRemovedFiles(int fd)
{
#ifdef __linux__
    (void)syncfs(fd);
#else
    (void)fd;
    sync();
#endif
}

} // namespace

// A file size limit (ulimit -f) makes the kernel raise SIGXFSZ at it, whose default ends the
// program in the middle of a write: a user.reg of two links would be left cut. Held back in the
// saving thread, whatever its disposition, so that every caller of the store is safe: the write
// fails with EFBIG instead, reported like any other failure, and the signals raised meanwhile are
// taken and dropped before the thread's mask is put back.
class UserRegFile::FileSizeSignalHeld {
public:
    FileSizeSignalHeld()
    {
        sigemptyset(&signal_);
        sigaddset(&signal_, SIGXFSZ);
        held_ = pthread_sigmask(SIG_BLOCK, &signal_, &before_) == 0 &&
                sigismember(&before_, SIGXFSZ) == 0;
    }
    ~FileSizeSignalHeld()
    {
        if (!held_)
            return;
        const timespec now{};
        while (sigtimedwait(&signal_, nullptr, &now) == SIGXFSZ) {
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld &) = delete;
    FileSizeSignalHeld &operator=(const FileSizeSignalHeld &) = delete;

private:
    sigset_t signal_{};
    sigset_t before_{};
    bool held_ = false;
};

// Removes the file at its path unless kept: the new file until it has become user.reg, or the
// old one once it has been moved aside.
class UserRegFile::Temporary {
public:
    explicit Temporary(const fs::path &target)
        : path_(target.parent_path() / (TemporaryStem(target) + std::string(kTemporaryRandom, 'X') +
                                        std::string(kTemporaryEnd)))
    {
        std::string name = path_.string();
        fd_ = posix::UniqueFd(
            mkostemps(name.data(), static_cast<int>(kTemporaryEnd.size()), O_CLOEXEC));
        if (!fd_)
            Fail("cannot write in", target.parent_path(), errno);
        path_ = name;
    }
    ~Temporary()
    {
        if (!kept_)
            unlink(path_.c_str());
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;

    int Fd() const { return fd_.Get(); }
    const fs::path &Path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    fs::path path_;
    posix::UniqueFd fd_;
    bool kept_ = false;
};

UserRegFile::UserRegFile(const fs::path &user_reg)
    : signal_held_(std::make_unique<FileSizeSignalHeld>())
{
    std::error_code error;
    path_ = fs::is_symlink(user_reg, error) ? fs::canonical(user_reg, error) : user_reg;
    if (error)
        throw RegistryError("cannot follow the link " + user_reg.string() + ": " + error.message());

    // Another save may replace the file while we wait for the lock; then lock the new one.
    for (;;) {
        fd_ = posix::OpenRegularFile(path_, O_RDONLY, info_);
        if (!fd_)
            Fail("cannot open", path_, errno);
        if (flock(fd_.Get(), LOCK_EX) != 0)
            Fail("cannot lock", path_, errno);
        struct stat now {};
        if (fstat(fd_.Get(), &info_) != 0)
            Fail("cannot read", path_, errno);
        if (stat(path_.c_str(), &now) == 0 && now.st_ino == info_.st_ino &&
            now.st_dev == info_.st_dev)
            break;
    }
    // The new file is made by whoever saves, and only root may give it to another user: saved by
    // a user of the prefix's group, user.reg would become theirs, which its owner's Wine can no
    // longer read, or replaces with a registry of nothing.
    if (const uid_t saver = geteuid(); saver != 0 && saver != info_.st_uid)
        throw RegistryError(path_.string() + " belongs to " + posix::UserName(info_.st_uid) +
                            ", not to " + posix::UserName(saver) +
                            ", who is saving; saved by them it would become theirs, and " +
                            posix::UserName(info_.st_uid) +
                            "'s Wine could no longer read it, so nothing was changed; save as " +
                            posix::UserName(info_.st_uid));
    if ((info_.st_mode & S_IWUSR) == 0)
        throw RegistryError(path_.string() + " is read-only; make it writable to save");

    // One byte more than fstat says, so that the end is found without a second buffer; a file
    // that grew meanwhile is read on into a larger one.
    buffer_ = FileBuffer(static_cast<std::size_t>(info_.st_size) + 1);
    for (;;) {
        if (size_ == buffer_.Capacity()) {
            FileBuffer larger(buffer_.Capacity() * 2);
            std::copy_n(buffer_.Data(), size_, larger.Data());
            buffer_ = std::move(larger);
        }
        const ssize_t n = read(fd_.Get(), buffer_.Data() + size_, buffer_.Capacity() - size_);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("cannot read", path_, errno);
        if (n == 0)
            break;
        size_ += static_cast<std::size_t>(n);
    }
    // A file written in place while it was read (Wine writes a linked file so) may have been
    // read half old, half new: then it is never taken for unchanged, and is read again.
    struct stat after {};
    if (fstat(fd_.Get(), &after) != 0)
        Fail("cannot read", path_, errno);
    if (!SameContent(after, info_) || !SameTime(after.st_ctim, info_.st_ctim) ||
        static_cast<std::size_t>(after.st_size) != size_)
        info_.st_size = -1;
}

UserRegFile::~UserRegFile() = default;

// The new file takes the old one's owner, group and mode, or the save stops before the swap: a
// folder's setgid bit or default group gives a new file another group than user.reg's, and a
// group the owner is not in cannot be given back but by root.
void UserRegFile::KeepOwnerGroupAndMode(int fd, const fs::path &path) const
{
    struct stat made {};
    if (fstat(fd, &made) != 0)
        Fail("cannot read", path, errno);
    if ((made.st_uid != info_.st_uid || made.st_gid != info_.st_gid) &&
        fchown(fd, made.st_uid != info_.st_uid ? info_.st_uid : static_cast<uid_t>(-1),
               made.st_gid != info_.st_gid ? info_.st_gid : static_cast<gid_t>(-1)) != 0)
        throw RegistryError("cannot give the new " + path_.filename().string() + " the group " +
                            GroupName(info_.st_gid) + " of " + path_.string() + " (" +
                            posix::ErrnoReason(errno) + "), so nothing was changed");
    // chown drops the setuid and setgid bits, so the mode is set after it.
    if (fchmod(fd, info_.st_mode & 07777) != 0)
        Fail("cannot set the mode of", path, errno);
}

bool UserRegFile::Unchanged() const
{
    struct stat now {};
    return lstat(path_.c_str(), &now) == 0 && SameContent(now, info_) &&
           SameTime(now.st_ctim, info_.st_ctim);
}

std::size_t UserRegFile::UnchangedStart() const
{
    std::size_t at = 0;
    for (const std::string_view piece : pieces_) {
        if (Text().substr(at, piece.size()) != piece)
            break;
        at += piece.size();
    }
    return at;
}

void UserRegFile::WriteTemporary(std::vector<std::string_view> pieces)
{
    pieces_ = std::move(pieces);
    // First, so that a disk filled by leftovers has room again for this save.
    RemoveStaleTemporaries(path_);
    if (!RewritesInPlace()) {
        temporary_ = std::make_unique<Temporary>(path_);
        for (const std::string_view piece : pieces_)
            WriteAll(temporary_->Fd(), piece, path_);
        KeepOwnerGroupAndMode(temporary_->Fd(), temporary_->Path());
        return;
    }

    // In place, a write past a file size limit stops part way, and so would putting the old
    // bytes back.
    const std::size_t new_size = TotalSize(pieces_);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        std::max(new_size, size_) > limit.rlim_cur)
        Fail("cannot write", path_, EFBIG);

    // The room is proven by writing the changed part, over as many blocks, to a file of its own
    // beside user.reg, which is removed and its room made free again just before the rewrite. A
    // full disk so stops the save before the first byte of user.reg changes; only another
    // program taking that room in the instant between can still make the rewrite fail part way.
    if (WritesGoToNewBlocks(fd_.Get())) {
        const std::size_t block =
            info_.st_blksize > 0 ? static_cast<std::size_t>(info_.st_blksize) : 4096;
        const std::size_t first = UnchangedStart();
        temporary_ = std::make_unique<Temporary>(path_);
        if (const int error =
                WritePiecesAt(temporary_->Fd(), pieces_, first, static_cast<off_t>(first % block));
            error != 0)
            Fail("cannot write", path_, error);
    }
}

void UserRegFile::SyncTemporary()
{
    if (temporary_ && fsync(temporary_->Fd()) != 0)
        Fail("cannot write", path_, errno);
    if (temporary_ && RewritesInPlace()) {
        temporary_.reset();
        ReclaimRemovedFiles(fd_.Get());
    }
}

UserRegFile::Outcome UserRegFile::SwapIn()
{
    if (!Unchanged())
        return Outcome::ChangedMeanwhile;
    if (RewritesInPlace())
        return RewriteInPlace();

    // Swapped rather than renamed over, so that what was moved aside can be checked: a file
    // renamed into place in the instant since the look above comes back unharmed.
    const bool swapped = Exchange(temporary_->Path(), path_);
    if (!swapped && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        Fail("cannot replace", path_, errno);
    if (swapped) {
        struct stat aside {};
        if (lstat(temporary_->Path().c_str(), &aside) != 0 || !SameContent(aside, info_)) {
            if (!Exchange(temporary_->Path(), path_)) {
                temporary_->Keep();
                throw RegistryError(
                    "Wine saved " + path_.string() + " at the same moment; its " +
                    "file is kept as " + temporary_->Path().string() +
                    ": close Wine, move that file back to user.reg, and save again");
            }
            return Outcome::ChangedMeanwhile;
        }
        // The old file is now at the temporary path, and goes with it.
    } else {
        // A file system that cannot swap: the look above is as close as it gets.
        if (rename(temporary_->Path().c_str(), path_.c_str()) != 0)
            Fail("cannot replace", path_, errno);
        temporary_->Keep();
    }
    swapped_ = true;
    return Outcome::Replaced;
}

void UserRegFile::SyncFolder()
{
    // The new file is in place by now, so a file system that cannot sync a folder is no reason
    // to report failure.
    if (!swapped_)
        return;
    const posix::UniqueFd folder(
        open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        (void)fsync(folder.Get());
}

UserRegFile::Outcome UserRegFile::RewriteInPlace()
{
    struct stat opened {};
    const posix::UniqueFd fd = posix::OpenRegularFile(path_, O_RDWR | O_NOFOLLOW, opened);
    if (!fd)
        Fail("cannot open", path_, errno);
    if (!SameContent(opened, info_))
        return Outcome::ChangedMeanwhile;

    const std::size_t new_size = TotalSize(pieces_);
#ifdef FALLOC_FL_KEEP_SIZE
    // Room for the growth, where the file system can promise it, so that a full disk stops the
    // save before its first byte rather than in the middle.
    if (new_size > size_ &&
        fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(new_size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        Fail("cannot write", path_, errno);
#endif

    // The bytes before the first change are on disk already.
    const std::size_t first = UnchangedStart();
    int error = WritePiecesAt(fd.Get(), pieces_, first, static_cast<off_t>(first));
    if (error == 0 && ftruncate(fd.Get(), static_cast<off_t>(new_size)) != 0)
        error = errno;
    if (error == 0 && fsync(fd.Get()) != 0)
        error = errno;
    if (error != 0) {
        // Put back what was there, which takes no more room than it had.
        if (WriteAllAt(fd.Get(), Text().substr(first), static_cast<off_t>(first)) == 0 &&
            ftruncate(fd.Get(), static_cast<off_t>(size_)) == 0)
            (void)fsync(fd.Get());
        Fail("cannot write", path_, error);
    }
    return Outcome::Replaced;
}

} // namespace profile::wine
