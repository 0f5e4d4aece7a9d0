#pragma once

#include <filesystem>
#include <string>

namespace furnelle::test {

// A whole file as bytes; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path &path);

} // namespace furnelle::test
