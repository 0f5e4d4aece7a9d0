/*
 * Lowers two capabilities of the calling thread in the constructor and raises them again in the
 * destructor, so both must run on the same thread.
 */
#include "permission_bits_only.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace furnelle::test {

namespace {

struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

constexpr std::uint32_t kOverrides = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;

} // namespace

PermissionBitsOnly::PermissionBitsOnly()
{
    Capabilities caps;
    if (syscall(SYS_capget, &caps.header, caps.data) != 0)
        throw std::runtime_error("cannot read this process's capabilities");
    effective_ = caps.data[0].effective;
    if ((effective_ & kOverrides) == 0)
        return;
    // Only the effective set shrinks; the permitted set keeps both bits, which is what lets the
    // destructor raise them again.
    caps.data[0].effective &= ~kOverrides;
    if (syscall(SYS_capset, &caps.header, caps.data) != 0)
        throw std::runtime_error("cannot drop this process's capabilities");
    changed_ = true;
}

PermissionBitsOnly::~PermissionBitsOnly()
{
    if (!changed_)
        return;
    Capabilities caps;
    // Read afresh, so that only the low effective word is replaced.
    if (syscall(SYS_capget, &caps.header, caps.data) == 0) {
        caps.data[0].effective = effective_;
        syscall(SYS_capset, &caps.header, caps.data);
    }
}

} // namespace furnelle::test
