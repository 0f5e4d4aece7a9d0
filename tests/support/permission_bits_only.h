#pragma once

#include <cstdint>

namespace furnelle::test {

// While it lives, this thread's file access obeys the permission bits even as root: the
// capabilities that let root read and search any folder (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) are dropped from its effective set, and given back after. Without them
// a folder of mode 000 is as unreadable to root as to anyone.
class PermissionBitsOnly {
public:
    PermissionBitsOnly();
    ~PermissionBitsOnly();

    PermissionBitsOnly(const PermissionBitsOnly &) = delete;
    PermissionBitsOnly &operator=(const PermissionBitsOnly &) = delete;

private:
    std::uint32_t effective_ = 0;
    bool changed_ = false;
};

} // namespace furnelle::test
