// The mount that holds a folder, read from /proc/self/mountinfo as Linux writes it: the real
// file's lines, as bubblewrap and Docker mount a container, for each case the store meets.
#include "wine/mount_info.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

namespace {

using profile::wine::MountPointHolding;

// A container's: its own root, the player's home mounted from outside, a mount on top of
// another at the same place, and a path with a space, which Linux writes as \040.
const std::string kMountInfo =
    "73 51 0:44 /newroot / rw,nosuid,nodev,relatime - tmpfs tmpfs rw\n"
    "83 73 254:0 /usr /usr ro,nosuid,nodev,relatime - ext4 /dev/vda rw\n"
    "84 73 254:0 /home/jazz /home/jazz rw,relatime - ext4 /dev/vda rw\n"
    "85 84 0:52 / /home/jazz/Games rw,relatime - fuse bindfs rw\n"
    "86 84 254:1 / /home/jazz/Games rw,relatime - ext4 /dev/vdb rw\n"
    "87 73 254:0 /srv/My\\040Games /My\\040Games rw,relatime - ext4 /dev/vda rw\n";

struct Case {
    const char *name;
    const char *path;
    dev_t device;
    std::optional<std::string> mount_point;
};

const Case kCases[] = {
    {"on the root", "/prefix", makedev(0, 44), "/"},
    {"on a mount from outside", "/home/jazz/.wine", makedev(254, 0), "/home/jazz"},
    {"not a mount that only starts alike", "/home/jazzy", makedev(0, 44), "/"},
    {"on the last mount of the same place", "/home/jazz/Games/jazz2", makedev(254, 1),
     "/home/jazz/Games"},
    {"the device of a mount below the top one", "/home/jazz/Games/jazz2", makedev(0, 52),
     std::nullopt},
    {"a name with a space", "/My Games/prefix", makedev(254, 0), "/My Games"},
    {"a device of no mount the text shows", "/prefix", makedev(8, 1), std::nullopt},
};

TEST(MountPointHolding, IsTheMountOnTopOfTheLongestMountPointAbove)
{
    for (const Case &one : kCases)
        EXPECT_EQ(MountPointHolding(one.path, one.device, kMountInfo), one.mount_point) << one.name;
    EXPECT_EQ(MountPointHolding("/prefix", makedev(0, 44), ""), std::nullopt);
}

} // namespace
