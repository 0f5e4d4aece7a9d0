#pragma once

#include <filesystem>

namespace furnelle::bench {

// What every durable rewrite of a file costs at the least, whatever it changes: read it all,
// write a temporary copy beside it, fsync the copy, rename it over the file and fsync the folder.
// No lock, no check, no edit: the floor a save of the same file is measured against. Throws
// std::system_error.
void RewriteUnchanged(const std::filesystem::path &file);

} // namespace furnelle::bench
