/*
 * Picks the mount for a path in one pass over the mountinfo text. Each line is split into views of
 * its fields, its mount point decoded and tested against the path, and the best so far kept
 * together with its device. The device is compared only after the last line, so a mount covered by
 * a later one is never the answer.
 */
#include "mount_info.h"

#include <sys/sysmacros.h>

#include <charconv>
#include <vector>

namespace profile::wine {

namespace {

// The kernel writes a space, a tab, a newline and a backslash in a path as \040, \011, \012
// and \134.
std::string Unescaped(std::string_view field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A first digit of at most 3 keeps the value within a byte: \377 is 255.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3') {
            unsigned value = 0;
            const auto [end, error] =
                std::from_chars(field.data() + i + 1, field.data() + i + 4, value, 8);
            // Fewer than three octal digits, as in "\04x", leave the backslash as it stands.
            if (error == std::errc() && end == field.data() + i + 4) {
                text.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        text.push_back(field[i]);
    }
    return text;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            break;
        line.remove_prefix(space + 1);
    }
    return fields;
}

bool Above(std::string_view mount_point, std::string_view path)
{
    // The root already ends in the slash looked for below: for "/home", path[1] is 'h'.
    if (mount_point == "/")
        return true;
    // "/mnt/a" is above "/mnt/a/b" but not "/mnt/ab".
    return path.starts_with(mount_point) &&
           (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

} // namespace

std::optional<std::string> MountPointHolding(std::string_view path, dev_t device,
                                             std::string_view mountinfo)
{
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the device is the third
    // field, the mount point the fifth.
    std::optional<std::string> best;
    std::string best_device;
    while (!mountinfo.empty()) {
        const std::size_t newline = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, newline);
        mountinfo.remove_prefix(newline == std::string_view::npos ? mountinfo.size() : newline + 1);
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() < 5)
            continue;
        std::string mount_point = Unescaped(fields[4]);
        // An equal length replaces the earlier mount, so the later line wins.
        if (!Above(mount_point, path) || (best && mount_point.size() < best->size()))
            continue;
        best = std::move(mount_point);
        best_device = std::string(fields[2]);
    }
    if (!best || best_device != std::to_string(major(device)) + ":" + std::to_string(minor(device)))
        return std::nullopt;
    return best;
}

} // namespace profile::wine
