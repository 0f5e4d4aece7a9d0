// The pure edit of user.reg in memory, without any file access, in bytes of input per second.
//   set_value_benchmark [--base_user_reg=PATH] [Google Benchmark flags]
// PATH is a user.reg Wine wrote, which the generated keys are added to; without one, a minimal
// header stands in for it.
#include "file_bytes.h"
#include "grown_user_reg.h"
#include "utf16.h"
#include "wine/user_reg_edit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace {

using profile::wine::ValueEdit;
using profile::wine::WithValueSet;

constexpr std::uint64_t kFileTime = 0x1d9a0b0c0d0e0f0;
constexpr std::array<std::size_t, 4> kSizes = {100'000, 1'000'000, 10'000'000, 100'000'000};

std::string base_user_reg = // NOLINT: set once from the command line before any benchmark runs
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
    "#arch=win64\n";

// Made once per size: generating 100 MB takes longer than editing it.
const std::string &File(std::size_t size)
{
    static std::map<std::size_t, std::string> files;
    auto found = files.find(size);
    if (found == files.end())
        found = files.emplace(size, furnelle::bench::GrowUserReg(base_user_reg, size)).first;
    return found->second;
}

void Edit(benchmark::State &state, const ValueEdit &edit, bool copy = true)
{
    const std::string &file = File(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (copy) {
            std::string edited = WithValueSet(file, edit, "win64");
            benchmark::DoNotOptimize(edited.data());
        } else {
            auto changes = profile::wine::PlanValue(file, edit, "win64");
            benchmark::DoNotOptimize(changes.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

// A name saved again: the value is replaced where it is, in the middle of the file.
void ReplaceName(benchmark::State &state)
{
    Edit(state, {profile::Utf8ToUtf16(furnelle::bench::kPlayerKey), u"Name", u"Spaz", kFileTime});
}

// The same without building the edited copy: the check of the whole file and the changed lines,
// which is all that a save that writes the unchanged parts straight from the file needs.
void PlanReplaceName(benchmark::State &state)
{
    Edit(state, {profile::Utf8ToUtf16(furnelle::bench::kPlayerKey), u"Name", u"Spaz", kFileTime},
         false);
}

// A player's first save: the key is new and goes at the end.
void NewPlayerKey(benchmark::State &state)
{
    Edit(state, {u"Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player3",
                 u"Name", u"Spaz", kFileTime});
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> args;
    constexpr std::string_view kBaseFlag = "--base_user_reg=";
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(kBaseFlag)) {
            try {
                base_user_reg = furnelle::test::ReadFile(std::string(arg.substr(kBaseFlag.size())));
            } catch (const std::exception &error) {
                std::fprintf(stderr, "%s\n", error.what());
                return 1;
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    struct Case {
        const char *name;
        void (*function)(benchmark::State &);
    };
    for (const Case &c : {Case{"WithValueSet/replace_name", ReplaceName},
                          Case{"WithValueSet/new_key", NewPlayerKey},
                          Case{"PlanValue/replace_name", PlanReplaceName}}) {
        auto *benchmark = benchmark::RegisterBenchmark(c.name, c.function);
        for (const std::size_t size : kSizes)
            benchmark->Arg(static_cast<std::int64_t>(size));
        benchmark->Unit(benchmark::kMillisecond)->MinTime(0.5);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
