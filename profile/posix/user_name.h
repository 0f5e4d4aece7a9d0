#pragma once

#include <sys/types.h>

#include <string>

namespace profile::posix {

// "root", or "uid 1234" for a user of no name.
std::string UserName(uid_t uid);

} // namespace profile::posix
