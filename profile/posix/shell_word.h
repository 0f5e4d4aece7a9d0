#pragma once

#include <string>

namespace profile::posix {

// A word, such as a path, as a POSIX shell takes it back: as it is where it needs no quotes,
// else in single quotes.
std::string ShellWord(const std::string &text);

} // namespace profile::posix
