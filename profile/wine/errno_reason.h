#pragma once

#include <string>

namespace profile::wine {

// errno in words a player understands.
std::string ErrnoReason(int error);

} // namespace profile::wine
