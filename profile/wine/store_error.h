#pragma once

#include <stdexcept>
#include <string>

namespace profile::wine {

// Why the Wine prefix store could not save, in plain words; the backend adds the value's name.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// errno in words a player understands.
std::string ErrnoReason(int error);

} // namespace profile::wine
