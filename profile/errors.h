#pragma once

#include <stdexcept>

namespace profile {

// A text in a fur box that is not an integer. The message is what the error box shows.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A registry open or write that was refused. The message names the value and says why.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace profile
