#pragma once

#include "unique_fd.h"

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace profile::posix {

// Opens `path` with `flags` (O_RDONLY or O_RDWR) without waiting on what is not a file: opening a
// FIFO would wait for a writer that never comes, and the save with it. `info` is what fstat says
// of it. An invalid descriptor, errno set, when it cannot be opened; throws RegistryError when it
// is something other than a regular file.
UniqueFd OpenRegularFile(const std::filesystem::path &path, int flags, struct stat &info);

// At most the first `limit` bytes of the regular file at `path`; nothing when it cannot be
// opened. Throws RegistryError when it is something other than a regular file.
std::optional<std::string> ReadFileStart(const std::filesystem::path &path, std::size_t limit);

} // namespace profile::posix
