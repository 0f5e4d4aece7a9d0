#include "regular_file.h"

#include "errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace profile::posix {

namespace {

// Closes `fd` and gives an invalid one back, keeping the errno of the failure.
UniqueFd Failed(UniqueFd fd)
{
    const int error = errno;
    fd = UniqueFd();
    errno = error;
    return fd;
}

} // namespace

UniqueFd OpenRegularFile(const std::filesystem::path &path, int flags, struct stat &info)
{
    UniqueFd fd(open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return fd;
    if (fstat(fd.Get(), &info) != 0)
        return Failed(std::move(fd));
    if (!S_ISREG(info.st_mode))
        throw RegistryError(path.string() + " is not a regular file");
    // Cleared again: a file has no use for it, and a file system may hand it on to whatever
    // serves the file (FUSE does).
    const int status = fcntl(fd.Get(), F_GETFL);
    if (status == -1 || fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return Failed(std::move(fd));
    return fd;
}

std::optional<std::string> ReadFileStart(const std::filesystem::path &path, std::size_t limit)
{
    struct stat info {};
    const UniqueFd fd = OpenRegularFile(path, O_RDONLY, info);
    if (!fd)
        return std::nullopt;
    std::string text(limit, '\0');
    std::size_t size = 0;
    while (size < limit) {
        const ssize_t n = read(fd.Get(), text.data() + size, limit - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    text.resize(size);
    return text;
}

} // namespace profile::posix
