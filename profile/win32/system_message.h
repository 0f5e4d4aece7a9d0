#pragma once

#include <string>

namespace profile::win32 {

// Windows' own text for a system error code, in UTF-8, without the line break it ends with.
std::string SystemMessage(unsigned long code);

} // namespace profile::win32
