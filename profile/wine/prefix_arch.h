#pragma once

#include <filesystem>
#include <string>

namespace profile::wine {

// The "#arch=" of the prefix's system.reg ("win32", "win64"), or empty when it has none. Throws
// RegistryError when system.reg is there but not a regular file.
std::string PrefixArch(const std::filesystem::path &prefix);

} // namespace profile::wine
