// A name save through the program's own save command, set against the floor for the same file.
//
//   save_bench loop PREFIX RUNS [cold] both, alternately, RUNS times each in this process, after
//                                      one untimed run of each; prints their times in ms as JSON.
//                                      With "cold", user.reg is evicted from the page cache before
//                                      each timed run, so both read it from the disk
//   save_bench once save|floor PREFIX  one of them once in a fresh process, as the first save
//                                      after the window opens; prints its time and the
//                                      process's peak resident memory
//
// PREFIX is a throwaway Wine prefix: its user.reg is rewritten every time.
#include "floor_rewrite.h"
#include "measure.h"
#include "prefix/locate.h"
#include "save_commands.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using furnelle::bench::EvictFromPageCache;
using furnelle::bench::PrintList;
using furnelle::bench::TimeMs;

// Two names in turn, so that every save really changes the file.
void Save(int run)
{
    // Where it goes is looked for first, as the window does; WINEPREFIX names it.
    const auto destination = std::get<profile::Destination>(profile::prefix::Locate());
    profile::SaveName(destination, {true, false, false, false}, run % 2 == 0 ? u"Spaz" : u"Lori");
}

void Floor(const fs::path &prefix)
{
    furnelle::bench::RewriteUnchanged(prefix / "user.reg");
}

void Loop(const fs::path &prefix, int runs, bool cold)
{
    Floor(prefix);
    Save(0);
    std::vector<double> floor_ms;
    std::vector<double> save_ms;
    const auto floor = [&] {
        if (cold)
            EvictFromPageCache(prefix / "user.reg");
        floor_ms.push_back(TimeMs([&] { Floor(prefix); }));
    };
    const auto save = [&](int run) {
        if (cold)
            EvictFromPageCache(prefix / "user.reg");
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
    PrintList("floor_ms", floor_ms);
    PrintList("save_ms", save_ms, true);
    std::printf("}\n");
}

void Once(const std::string &what, const fs::path &prefix)
{
    const double ms = what == "save" ? TimeMs([] { Save(1); }) : TimeMs([&] { Floor(prefix); });
    std::printf("{\"ms\": %.4f, \"peak_rss_kib\": %ld}\n", ms, furnelle::bench::PeakRssKib());
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool loop =
        mode == "loop" && (argc == 4 || (argc == 5 && argv[4] == std::string("cold")));
    const bool once = mode == "once" && argc == 4 &&
                      (argv[2] == std::string("save") || argv[2] == std::string("floor"));
    if (!loop && !once) {
        std::fprintf(stderr, "usage: save_bench loop PREFIX RUNS [cold] | "
                             "save_bench once save|floor PREFIX\n");
        return 2;
    }
    try {
        const fs::path prefix = loop ? argv[2] : argv[3];
        setenv("WINEPREFIX", prefix.c_str(), 1);
        if (loop)
            Loop(prefix, std::stoi(argv[3]), argc == 5);
        else
            Once(argv[2], prefix);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "save_bench: %s\n", error.what());
        return 1;
    }
}
