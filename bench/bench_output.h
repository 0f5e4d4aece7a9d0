#pragma once

#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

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
inline void PrintList(const char *name, const std::vector<double> &values, bool last = false)
{
    std::printf("\"%s\": [", name);
    for (std::size_t i = 0; i < values.size(); ++i)
        std::printf(i == 0 ? "%.4f" : ", %.4f", values[i]);
    std::printf(last ? "]" : "], ");
}

} // namespace bench
