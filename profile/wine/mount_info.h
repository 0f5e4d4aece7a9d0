#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace profile::wine {

// Where the mount that holds the folder at `path` (absolute, without links) is mounted, as the
// text of /proc/self/mountinfo tells it: the last mount listed on the longest mount point above
// the path, which is the one on top. Nothing when no mount of the folder's device `device` lies
// there, which the text may not show (a chroot, a mount made since), or the text cannot be read.
std::optional<std::string> MountPointHolding(std::string_view path, dev_t device,
                                             std::string_view mountinfo);

} // namespace profile::wine
