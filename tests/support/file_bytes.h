#pragma once

#include <filesystem>
#include <string>

namespace furnelle::test {

// A whole file as bytes; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path &path);

// Replaces the file's bytes; throws when they cannot all be written.
void WriteFile(const std::filesystem::path &path, const std::string &bytes);

} // namespace furnelle::test
