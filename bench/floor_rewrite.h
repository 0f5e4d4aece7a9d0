#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace furnelle::bench {

// What every safe rewrite of a file costs at the least, whatever it changes: read it all, write a
// temporary copy beside it, fsync the copy, rename it over the file and fsync the directory. No
// lock, no check, no edit: the floor a save of the same file is measured against. Throws
// std::system_error. With `steps`, the time of each of its steps goes there in ms: "floor copy",
// "floor sync", "floor rename" (with the directory's sync) and "floor close" (the old file goes).
void RewriteUnchanged(const std::filesystem::path &file,
                      std::map<std::string, double> *steps = nullptr);

} // namespace furnelle::bench
