/*
 * Puts common errno values into plain words and leaves the rest to strerror.
 */
#include "errno_reason.h"

#include <cerrno>
#include <cstring>

namespace profile::posix {

std::string ErrnoReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "the file system is read-only";
    case ENOSPC:
    // A user's used-up quota is told as a full disk.
    case EDQUOT:
        return "the disk is full";
    case ENOENT:
        return "it does not exist";
    default:
        return std::strerror(error);
    }
}

} // namespace profile::posix
