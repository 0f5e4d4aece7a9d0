// The whole-file check of a save on its own: PlanValue on a user.reg already in memory, the name
// of the grown files' player set again, so that nothing but the check and a few changed lines is
// measured.
//   check_bench FILE RUNS  one untimed run, then RUNS timed ones; prints the file's size and each
//                          run's time in ms as JSON
// Under callgrind, collect only the check: --collect-atstart=no
// --toggle-collect='profile::wine::PlanValue*' with RUNS 0 (the untimed run alone) gives its
// instructions.
#include "file_bytes.h"
#include "grown_user_reg.h"
#include "utf16.h"
#include "wine/user_reg_edit.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: check_bench FILE RUNS\n");
        return 2;
    }
    std::string file;
    try {
        file = furnelle::test::ReadFile(argv[1]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "check_bench: %s\n", error.what());
        return 1;
    }
    const profile::wine::ValueEdit edit{profile::Utf8ToUtf16(furnelle::bench::kPlayerKey), u"Name",
                                        u"Spaz", 0x1d9a0b0c0d0e0f0};
    const auto plan = [&] {
        return profile::wine::PlanValue(file, edit, "win64");
    };
    try {
        std::size_t changes = plan().size();
        std::vector<double> ms;
        for (int run = std::stoi(argv[2]); run > 0; --run) {
            const auto start = std::chrono::steady_clock::now();
            changes += plan().size();
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::printf("{\"bytes\": %zu, \"changes\": %zu, \"ms\": [", file.size(), changes);
        for (std::size_t i = 0; i < ms.size(); ++i)
            std::printf(i == 0 ? "%.4f" : ", %.4f", ms[i]);
        std::printf("]}\n");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "check_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
