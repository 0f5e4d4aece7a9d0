// Hostile texts, written as values and read back by Wine: each comes back exactly, and none
// adds or changes any other key or value.
#include "fault_support.h"
#include "hostile_text.h"
#include "save_commands.h"
#include "scratch_prefix.h"
#include "utf16.h"
#include "wine/user_reg_edit.h"

#include <gtest/gtest.h>

#include <iostream>

namespace furnelle::faults {
namespace {

using profile::Utf16ToUtf8;

constexpr int kBatches = 5;
constexpr int kValuesPerBatch = 2000;
constexpr int kValuesPerKey = 100; // the edit rereads the whole text, so keys are built apart
constexpr std::uint64_t kTime = 0x1dd91c920660c56;

// The sections that WithValueSet makes for these values, one key per call, without the file's head.
std::string Sections(const std::u16string &key,
                     const std::vector<std::pair<std::u16string, std::u16string>> &texts)
{
    const std::string head = "WINE REGISTRY Version 2\n\n#arch=win64\n";
    std::string file = head;
    for (const auto &[name, data] : texts)
        file = profile::wine::WithValueSet(file, {key, name, data, kTime}, "win64");
    return file.substr(head.size());
}

TEST(HostileTexts, ThroughTheEditComeBackExactlyFromWine)
{
    test::ScratchPrefix prefix;
    const std::string original = prefix.readUserReg();
    const RegKeys before = prefix.exportKey("HKCU");
    HostileTexts texts(1);
    HostileTexts names(2);
    int tried = 0, with_nul = 0, long_ones = 0, hostile_names = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        std::string file = original;
        std::vector<ExportedValue> written;
        for (int part = 0; part < kValuesPerBatch / kValuesPerKey; ++part) {
            const std::u16string key = u"Software\\Furnelle Hostile\\Batch " +
                                       profile::Utf8ToUtf16(std::to_string(batch)) + u"\\Part " +
                                       profile::Utf8ToUtf16(std::to_string(part)) +
                                       u" [x] \"q\" /; \x263a";
            std::vector<std::pair<std::u16string, std::u16string>> values;
            for (int i = 0; i < kValuesPerKey; ++i) {
                std::u16string name = profile::Utf8ToUtf16("h" + std::to_string(i));
                if (i % 10 == 3) { // Windows value names hold no NUL
                    name += u" " + names.Next(false, 200);
                    ++hostile_names;
                }
                // The window cannot produce a NUL. The Registry writes one as wineserver would save
                // it, and, as on Windows, a reader of the string sees the text up to the NUL.
                const bool nul = i % 25 == 7;
                const std::u16string data = texts.Next(nul);
                with_nul += data.find(u'\0') != std::u16string::npos;
                long_ones += data.size() > 1024;
                values.emplace_back(name, data);
                written.push_back({"HKEY_CURRENT_USER\\" + Utf16ToUtf8(key), Utf16ToUtf8(name),
                                   ExportedString(Utf16ToUtf8(data.substr(0, data.find(u'\0'))))});
            }
            file += Sections(key, values);
        }
        WriteFile(prefix.userReg(), file);
        const RegKeys after = prefix.exportKey("HKCU");
        const std::string changes = OtherChanges(KeysTheSaveWrote(before, original, file),
                                                 KeysTheSaveWrote(after, original, file), written);
        EXPECT_EQ(changes, "") << "batch " << batch;
        tried += static_cast<int>(written.size());
    }
    std::cout << "[ figures  ] " << tried << " hostile texts through the edit (" << long_ones
              << " over 1 KiB, " << with_nul << " with a NUL, read up to it, " << hostile_names
              << " hostile value names) read back exactly by Wine in " << kBatches
              << " files; no other key or value changed\n";
}

TEST(HostileTexts, ThroughTheSaveCommandsComeBackExactlyFromWine)
{
    constexpr int kRounds = 40; // each round: four names and a server name, then one look
    test::ScratchPrefix prefix;
    const RegKeys before = prefix.exportKey("HKCU");
    const std::string original = prefix.readUserReg();
    HostileTexts texts(3);
    std::vector<ExportedValue> last;
    for (int round = 0; round < kRounds; ++round) {
        last.clear();
        for (int player = 0; player < 4; ++player) {
            const std::u16string name = texts.Next(false);
            profile::PlayerChecks checks{};
            checks[static_cast<std::size_t>(player)] = true;
            profile::SaveName(prefix.destination(), checks, name);
            last.push_back({PlayerKey(player), "Name", ExportedString(Utf16ToUtf8(name))});
        }
        const std::u16string server = texts.Next(false);
        profile::SaveServer(prefix.destination(), server);
        last.push_back({kGame, "NetServerName", ExportedString(Utf16ToUtf8(server))});

        const RegKeys keys = prefix.exportKey("HKCU\\Software\\Epic MegaGames");
        for (const ExportedValue &value : last) {
            ASSERT_TRUE(keys.contains(value.key));
            EXPECT_EQ(keys.at(value.key).at(value.name), value.data) << "round " << round;
        }
    }
    const std::string saved = prefix.readUserReg();
    EXPECT_EQ(OtherChanges(KeysTheSaveWrote(before, original, saved),
                           KeysTheSaveWrote(prefix.exportKey("HKCU"), original, saved), last),
              "");
    std::cout << "[ figures  ] " << kRounds * 5
              << " hostile texts through the save commands read back exactly by Wine\n";
}

} // namespace
} // namespace furnelle::faults
