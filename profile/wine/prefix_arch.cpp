#include "prefix_arch.h"

#include "posix/regular_file.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace profile::wine {

namespace {

// Wine writes the architecture among the first lines of system.reg, long before this.
constexpr std::size_t kArchWithin = 64 * 1024;
constexpr std::string_view kArch = "#arch=";

} // namespace

std::string PrefixArch(const std::filesystem::path &prefix)
{
    const std::optional<std::string> start =
        posix::ReadFileStart(prefix / "system.reg", kArchWithin);
    // A view of `start` itself: one of value_or()'s copy would outlive the copy.
    std::string_view text = start ? std::string_view(*start) : std::string_view();
    for (int i = 0; i < 8 && !text.empty(); ++i) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.starts_with(kArch))
            return std::string(line.substr(kArch.size()));
    }
    return {};
}

} // namespace profile::wine
