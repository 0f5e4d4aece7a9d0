#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// A Wine prefix that may be the game's, as the search for it found it.
struct PrefixCandidate {
    std::filesystem::path path;
    std::string launcher; // the first that leads to it, as the search names it
};

// A save that could not tell which Wine prefix the game reads, and saved nothing: several hold
// the game (the candidates, newest user.reg first), or none does and there is no ~/.wine (no
// candidates). The window lets the player choose one for the save (ChosenPrefix); the message
// says how to choose from a terminal.
class PrefixChoiceError : public RegistryError {
public:
    PrefixChoiceError(const std::string &message, std::vector<PrefixCandidate> candidates);

    const std::vector<PrefixCandidate> &Candidates() const { return candidates_; }

private:
    std::vector<PrefixCandidate> candidates_;
};

// Throws the RegistryError saying that the value name could not be written, and why: one wording
// for both backends.
[[noreturn]] void FailedToSet(std::u16string_view name, const std::string &reason);
// The same for a save that needs a choice of prefix, which stays one to choose from.
[[noreturn]] void FailedToSet(std::u16string_view name, const PrefixChoiceError &unclear);

} // namespace profile
