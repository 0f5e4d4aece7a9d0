#pragma once

#include <filesystem>
#include <optional>

namespace profile {

// The Wine prefix the player chose for one save, where the search could not tell which one the
// game reads (PrefixChoiceError). While it lives, the saves go into that prefix, before
// $WINEPREFIX and the search; it is not stored anywhere, and once it is gone the next save looks
// for the prefix anew. The program has one thread, so it holds for the whole program. The
// Windows registry has no prefixes, so there it changes nothing.
class ChosenPrefix {
public:
    explicit ChosenPrefix(std::filesystem::path prefix);
    ~ChosenPrefix();

    ChosenPrefix(const ChosenPrefix &) = delete;
    ChosenPrefix &operator=(const ChosenPrefix &) = delete;

    // The prefix chosen for the save under way, or null when none was.
    static const std::filesystem::path *Current();

private:
    std::optional<std::filesystem::path> previous_;
};

} // namespace profile
