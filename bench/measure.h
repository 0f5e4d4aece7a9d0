#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace furnelle::bench {

// How long work() takes, in milliseconds.
template <typename Work> double TimeMs(Work &&work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// One "name": [values] member of the JSON object the benchmarks print for run_bench.py; `last`
// leaves out the comma that separates it from the next.
void PrintList(const char *name, const std::vector<double> &values, bool last = false);

// The high-water mark of a process's resident memory since its exec (VmHWM), in KiB; `process`
// is a pid, or "self". -1 when the kernel no longer has it.
long PeakRssKib(const std::string &process = "self");

// Drops the file's pages from the page cache, and only its own: the other work on a shared
// machine keeps its cache, where dropping all caches would empty everyone's. Synced first, so
// that its pages are clean and can go.
void EvictFromPageCache(const std::filesystem::path &file);

} // namespace furnelle::bench
