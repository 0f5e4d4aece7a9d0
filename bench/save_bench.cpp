// A name save through the program's own save command, set against the floor for the same file.
//
//   save_bench loop PREFIX RUNS [cold] both, alternately, RUNS times each in this process, after
//                                      one untimed run of each; prints their times in ms as JSON.
//                                      With "cold", user.reg is evicted from the page cache before
//                                      each timed run, so both read it from the disk
//   save_bench once save|floor PREFIX  one of them once in a fresh process, as the first save
//                                      after the window opens; prints its time and the
//                                      process's peak resident memory
//   save_bench steps PREFIX RUNS       the steps of a save as the store takes them, each timed,
//                                      and the floor with its own steps, alternately RUNS times;
//                                      prints each step's times in ms as JSON: where a save's time
//                                      beyond the floor goes
//
// PREFIX is a throwaway Wine prefix: its user.reg is rewritten every time.
#include "bench_output.h"
#include "floor_rewrite.h"
#include "grown_user_reg.h"
#include "save_commands.h"
#include "utf16.h"
#include "wine/prefix_arch.h"
#include "wine/user_reg_edit.h"
#include "wine/user_reg_file.h"
#include "wine/wineserver.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::PrintList;
using bench::TimeMs;

// Two names in turn, so that every save really changes the file.
void Save(int run)
{
    profile::SaveName({true, false, false, false}, run % 2 == 0 ? u"Spaz" : u"Lori");
}

void Floor(const fs::path &prefix)
{
    furnelle::bench::RewriteUnchanged(prefix / "user.reg");
}

// Drops the file's pages from the page cache, and only its own: the machine's other work keeps
// its cache. The file was synced when it was written, so its pages are clean and can go.
void Evict(const fs::path &file)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + file.string());
    (void)fdatasync(fd);
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

int Loop(const fs::path &prefix, int runs, bool cold)
{
    Floor(prefix);
    Save(0);
    std::vector<double> floor_ms;
    std::vector<double> save_ms;
    const auto floor = [&] {
        if (cold)
            Evict(prefix / "user.reg");
        floor_ms.push_back(TimeMs([&] { Floor(prefix); }));
    };
    const auto save = [&](int run) {
        if (cold)
            Evict(prefix / "user.reg");
        save_ms.push_back(TimeMs([&] { Save(run); }));
    };
    for (int run = 0; run < runs; ++run) {
        // Each pair starts with the other one in turn, so neither always follows the other.
        if (run % 2 == 0) {
            floor();
            save(run);
        } else {
            save(run);
            floor();
        }
    }
    std::printf("{");
    PrintList("floor_ms", floor_ms, false);
    PrintList("save_ms", save_ms, true);
    std::printf("}\n");
    return 0;
}

// The steps of the store's save (profile/registry_wine.cpp), in its order: reading user.reg,
// the check of the whole file, writing the new file beside it, syncing it, the two looks for a
// wineserver (before and after the swap), the swap, syncing the folder, and closing the old file,
// which goes then.
int Steps(const fs::path &prefix, int runs)
{
    namespace wine = profile::wine;
    std::map<std::string, std::vector<double>> ms;
    Floor(prefix);
    for (int run = 0; run <= runs; ++run) {
        const wine::ValueEdit edit{profile::Utf8ToUtf16(furnelle::bench::kPlayerKey), u"Name",
                                   run % 2 == 0 ? u"Spaz" : u"Lori",
                                   0x1d9a0b0c0d0e0f0 + static_cast<std::uint64_t>(run)};
        std::map<std::string, double> step;
        const Clock::time_point start = Clock::now();
        {
            std::optional<wine::UserRegFile> file;
            step["read"] = TimeMs([&] { file.emplace(prefix / "user.reg"); });
            std::vector<wine::TextEdit> changes;
            step["check"] = TimeMs(
                [&] { changes = wine::PlanValue(file->Text(), edit, wine::PrefixArch(prefix)); });
            step["write"] = TimeMs([&] {
                std::vector<std::string_view> pieces;
                wine::ApplyEdits(file->Text(), changes,
                                 [&](std::string_view piece) { pieces.push_back(piece); });
                file->WriteTemporary(std::move(pieces));
            });
            step["sync"] = TimeMs([&] { file->SyncTemporary(); });
            double looks = TimeMs([&] { (void)wine::WineserverRunning(prefix); });
            step["swap"] = TimeMs([&] { (void)file->SwapIn(); });
            step["sync folder"] = TimeMs([&] { file->SyncFolder(); });
            looks += TimeMs([&] { (void)wine::WineserverRunning(prefix); });
            step["wine looks"] = looks;
            step["close"] = TimeMs([&] { file.reset(); });
        }
        step["save"] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        step["floor"] =
            TimeMs([&] { furnelle::bench::RewriteUnchanged(prefix / "user.reg", &step); });
        if (run == 0)
            continue; // the first of each, untimed, as in the loop
        for (const auto &[name, value] : step)
            ms[name].push_back(value);
    }
    std::printf("{");
    for (auto it = ms.begin(); it != ms.end(); ++it)
        PrintList(it->first.c_str(), it->second, std::next(it) == ms.end());
    std::printf("}\n");
    return 0;
}

// The high-water mark of this process's resident memory since its exec, as the kernel keeps it.
long PeakRssKib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    }
    return -1;
}

[[noreturn]] void Usage()
{
    std::fprintf(stderr,
                 "usage: save_bench loop PREFIX RUNS [cold] | save_bench once save|floor PREFIX | "
                 "save_bench steps PREFIX RUNS\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "loop" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "cold"))) {
            setenv("WINEPREFIX", argv[2], 1);
            return Loop(argv[2], std::stoi(argv[3]), argc == 5);
        }
        if (mode == "steps" && argc == 4) {
            setenv("WINEPREFIX", argv[2], 1);
            return Steps(argv[2], std::stoi(argv[3]));
        }
        if (mode == "once" && argc == 4) {
            setenv("WINEPREFIX", argv[3], 1);
            const std::string what = argv[2];
            double ms = 0;
            if (what == "save")
                ms = TimeMs([] { Save(1); });
            else if (what == "floor")
                ms = TimeMs([&] { Floor(argv[3]); });
            else
                Usage();
            std::printf("{\"ms\": %.4f, \"peak_rss_kib\": %ld}\n", ms, PeakRssKib());
            return 0;
        }
        Usage();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "save_bench: %s\n", error.what());
        return 1;
    }
}
