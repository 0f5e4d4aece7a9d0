#pragma once

#include <cstdint>
#include <string>

namespace furnelle::test {

// A value put in place before a test, as the registry holds it: its type number (REG_SZ 1,
// REG_EXPAND_SZ 2, REG_BINARY 3, REG_DWORD 4, ...) and its bytes, UTF-16LE for texts.
struct RegValue {
    std::string name;
    std::uint32_t type;
    std::string bytes;
};

} // namespace furnelle::test
