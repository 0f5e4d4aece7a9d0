#pragma once

#include <stdexcept>

namespace profile {

// A text in a fur box that is not an integer. The message is what the error box shows.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A registry open or write that was refused, in words a player understands. What the Registry
// throws names the value and says why; the backends' own parts say only why, and the Registry
// adds the value's name.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace profile
