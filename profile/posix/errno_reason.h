#pragma once

#include <string>

namespace profile::posix {

// errno in words a player understands.
std::string ErrnoReason(int error);

} // namespace profile::posix
