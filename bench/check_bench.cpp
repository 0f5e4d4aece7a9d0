// The whole-file check of a save on its own: PlanValue on a user.reg already in memory, the name
// of the grown files' player set again, so that nothing but the check and a few changed lines is
// measured; both as a save runs it (in pieces, on every processor) and on one processor alone.
//   check_bench FILE RUNS  one untimed run on one processor, then RUNS timed ones of each, in
//                          turn; prints the file's size and each run's time in ms as JSON
// Under callgrind, collect only the check: --collect-atstart=no
// --toggle-collect='profile::wine::PlanValueInPieces*' with RUNS 0 (the untimed run alone) gives
// its instructions.
#include "bench_output.h"
#include "file_bytes.h"
#include "grown_user_reg.h"
#include "utf16.h"
#include "wine/user_reg_edit.h"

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
    // 0 pieces: as PlanValue cuts the file.
    const auto plan = [&](unsigned pieces) {
        return pieces == 0 ? profile::wine::PlanValue(file, edit, "win64")
                           : profile::wine::PlanValueInPieces(file, edit, "win64", pieces);
    };
    try {
        std::size_t changes = plan(1).size();
        std::vector<double> ms, one_core_ms;
        for (int run = std::stoi(argv[2]); run > 0; --run) {
            ms.push_back(bench::TimeMs([&] { changes += plan(0).size(); }));
            one_core_ms.push_back(bench::TimeMs([&] { changes += plan(1).size(); }));
        }
        std::printf("{\"bytes\": %zu, \"changes\": %zu, ", file.size(), changes);
        bench::PrintList("ms", ms);
        bench::PrintList("one_core_ms", one_core_ms, true);
        std::printf("}\n");
    } catch (const std::exception &error) {
        std::fprintf(stderr, "check_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
