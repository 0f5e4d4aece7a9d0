// Several programs saving into one prefix at once: every one of them keeps its last value.
#include "fault_support.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <iostream>

namespace furnelle::faults {
namespace {

// Four name writers, one server writer and three fur writers make the eight processes. Each value
// has a single writer, so its final content is known however the saves interleave; a save built on
// a stale copy of the file could undo another writer's last one.
TEST(ConcurrentWriters, EightProcessesSavingAtOnceLoseNoUpdate)
{
    constexpr int kRounds = 200;
    test::ScratchPrefix prefix;
    const RegKeys before = prefix.exportKey("HKCU");
    // Read after the export, because Wine rewrites the file as it stops: this is the text the
    // writers start from.
    const std::string original = prefix.readUserReg();

    struct Writer {
        std::vector<std::string> args; // "{i}" is the round, 1 to kRounds
        ExportedValue last;
    };
    const std::string last = std::to_string(kRounds);
    std::vector<Writer> writers;
    for (int player = 0; player < 4; ++player) {
        const std::string who = "writer " + std::to_string(player) + " \"|\\x41\" round ";
        writers.push_back({{"name", std::to_string(player), who + "{i}"},
                           {PlayerKey(player), "Name", ExportedString(who + last)}});
    }
    writers.push_back({{"server", "{i}.example.org"},
                       {kGame, "NetServerName", ExportedString(last + ".example.org")}});
    // Fur goes into the same keys as the names, so two writers share each of those keys.
    for (int player = 0; player < 3; ++player) {
        // In round 200 the bytes are c8 (200), player + 5, 38 (the low byte of -200) and 00 (the
        // low byte of 256). The "0" before player + 5 works because that stays a single digit, 5
        // to 7.
        writers.push_back(
            {{"fur", std::to_string(player), "{i}", std::to_string(player + 5), "-{i}", "256"},
             {PlayerKey(player), "Color", "hex:c8,0" + std::to_string(player + 5) + ",38,00"}});
    }

    std::vector<pid_t> running;
    for (std::size_t i = 0; i < writers.size(); ++i) {
        std::vector<std::string> argv = {SaveOnceProgram(), "--repeat", std::to_string(kRounds)};
        argv.insert(argv.end(), writers[i].args.begin(), writers[i].args.end());
        running.push_back(Spawn(argv, {(prefix.path() / ("writer" + std::to_string(i))).string()}));
    }
    // Waiting starts only once all are running; waiting in the loop above would run the writers
    // one after another.
    for (std::size_t i = 0; i < running.size(); ++i)
        EXPECT_EQ(WaitFor(running[i]), 0)
            << "writer " << i << ": "
            << test::ReadFile(prefix.path() / ("writer" + std::to_string(i)));

    // Taken before the export starts Wine, so it holds what the writers left.
    const std::string saved = prefix.readUserReg();
    const RegKeys after = prefix.exportKey("HKCU");
    std::vector<ExportedValue> changed;
    for (const Writer &writer : writers) {
        // Stops here on a missing key, since at() below would throw.
        ASSERT_TRUE(after.contains(writer.last.key)) << writer.last.key;
        EXPECT_EQ(after.at(writer.last.key).at(writer.last.name), writer.last.data)
            << writer.last.key << " " << writer.last.name;
        changed.push_back(writer.last);
    }
    EXPECT_EQ(OtherChanges(KeysTheSaveWrote(before, original, saved),
                           KeysTheSaveWrote(after, original, saved), changed),
              "");
    std::cout << "[ figures  ] " << writers.size() << " processes saved " << kRounds
              << " times each at once (" << writers.size() * kRounds
              << " saves); Wine read every last value and nothing else changed\n";
}

} // namespace
} // namespace furnelle::faults
