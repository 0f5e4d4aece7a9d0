#pragma once

#include <random>
#include <string>

namespace furnelle::faults {

// Texts made to break an escaper: quotes, backslashes, "|", every control character, text that
// looks like an escape ("\x41", "\\x00e9"), characters beyond Latin-1 and the BMP, non-ASCII
// characters followed by hex digits, and attempts to close the string and open a key of their
// own. Every 50th is long, up to 32 KiB of UTF-16. NUL only when `nul` is set.
class HostileTexts {
public:
    explicit HostileTexts(unsigned seed)
        : random_(seed)
    {
    }
    std::u16string Next(bool nul, std::size_t longest = 32 * 1024);

private:
    std::mt19937 random_;
    int count_ = 0;
};

} // namespace furnelle::faults
