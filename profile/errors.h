#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace profile {

// A text in a fur box that is not an integer. The message is what the error box shows.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A registry open or write that was refused, in words a player understands. What the Registry
// throws names the value and says why; the backends' own parts say only why, and the Registry
// adds the value's name. The look for the Wine prefix a save goes into (prefix/locate.h) throws
// it too, before any save starts, where it finds that none can go anywhere.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws the RegistryError saying that the value name could not be written, and why: one wording
// for both backends.
[[noreturn]] void FailedToSet(std::u16string_view name, const std::string &reason);

} // namespace profile
