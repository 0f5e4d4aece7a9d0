/*
 * Formats timings as JSON fragments, reads peak memory from /proc and pushes a file out of the
 * page cache between runs.
 */
#include "measure.h"

#include "posix/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace furnelle::bench {

void PrintList(const char *name, const std::vector<double> &values, bool last)
{
    std::printf("\"%s\": [", name);
    for (std::size_t i = 0; i < values.size(); ++i)
        std::printf(i == 0 ? "%.4f" : ", %.4f", values[i]);
    std::printf(last ? "]" : "], ");
}

long PeakRssKib(const std::string &process)
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // substr(6) drops the "VmHWM:" label; stol then skips the blanks and stops at the unit, so
        // "VmHWM:    5120 kB" gives 5120.
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    }
    return -1;
}

void EvictFromPageCache(const std::filesystem::path &file)
{
    // Only a failed open throws. The results of the sync and the advice are ignored, so eviction
    // is best effort.
    const profile::posix::UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        throw std::runtime_error("cannot open " + file.string());
    (void)fdatasync(fd.Get());
    (void)posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_DONTNEED);
}

} // namespace furnelle::bench
