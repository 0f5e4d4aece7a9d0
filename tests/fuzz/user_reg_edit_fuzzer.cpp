// libFuzzer target for the user.reg edit. Whatever the file, the edit either refuses it or
// returns a file that the editor accepts again, that holds exactly the new data for the value,
// and in which every other value is as it was.
//
// Input: four bytes choose the edit (key, value name, data type, data), the rest is the file.
#include "user_reg_reader.h"
#include "wine/reg_text.h"
#include "wine/user_reg_edit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

using furnelle::faults::FileValue;
using profile::wine::NamesEqual;

const std::array<std::u16string_view, 4> kKeys = {
    u"Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player0",
    u"software\\EPIC megagames\\game",
    u"Software\\Br[ack]et \\x41 /;",
    u"A",
};
const std::array<std::u16string_view, 4> kNames = {u"Name", u"color", u"", u"Na\"me\\ \\x41"};
const std::array<std::u16string_view, 4> kTexts = {u"", u"Jazz", u"\"\n[Software\\\\Evil]\n\"",
                                                   u"\\x41 \u00e9"
                                                   u"0 \U0001F407 |\x01"
                                                   u"7\\"};

[[noreturn]] void Broken(const char *what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

bool IsTarget(const FileValue &value, const profile::wine::ValueEdit &edit)
{
    return profile::wine::PlaceOfKey(value.key, edit.key) == profile::wine::KeyPlace::Same &&
           NamesEqual(value.name, edit.name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    profile::wine::ValueEdit edit;
    edit.key = kKeys[data[0] % kKeys.size()];
    edit.name = kNames[data[1] % kNames.size()];
    if (data[2] & 1)
        edit.data = std::vector<std::uint8_t>(data + 4,
                                              data + 4 + std::min<std::size_t>(data[3], size - 4));
    else
        edit.data = std::u16string(kTexts[data[3] % kTexts.size()]);
    edit.filetime = 0x1dd91c920660c56;
    const std::string_view arch = data[2] & 2 ? "win64" : "";
    const std::string_view file(reinterpret_cast<const char *>(data) + 4, size - 4);

    std::string out;
    try {
        out = profile::wine::SetValue(file, edit, arch);
    } catch (const profile::wine::FormatError &) {
        return 0; // refused: nothing is written
    }

    try {
        if (profile::wine::SetValue(out, edit, arch) != out)
            Broken("the same edit again changed the file");
    } catch (const profile::wine::FormatError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        Broken("the editor refuses its own output");
    }

    const auto before = furnelle::faults::ReadFileValues(file).values;
    const auto after = furnelle::faults::ReadFileValues(out).values;
    std::vector<FileValue> others_before, others_after, targets_before, targets_after;
    for (const FileValue &value : before)
        (IsTarget(value, edit) ? targets_before : others_before).push_back(value);
    for (const FileValue &value : after)
        (IsTarget(value, edit) ? targets_after : others_after).push_back(value);

    const auto same = [](const FileValue &a, const FileValue &b) {
        return a.key == b.key && a.name == b.name && a.data == b.data;
    };
    if (!std::equal(others_before.begin(), others_before.end(), others_after.begin(),
                    others_after.end(), same))
        Broken("another value changed");
    // Wine keeps the last of repeated values: that one is replaced, any earlier one kept.
    if (targets_after.size() != std::max<std::size_t>(targets_before.size(), 1) ||
        !std::equal(targets_before.begin(), targets_before.end() - (targets_before.empty() ? 0 : 1),
                    targets_after.begin(), same))
        Broken("an earlier copy of the value changed, or one was added");
    const std::string &written = targets_after.back().data;
    if (const auto *text = std::get_if<std::u16string>(&edit.data)) {
        if (furnelle::faults::StringData(written) != *text)
            Broken("the string read back differs");
    } else if (furnelle::faults::BinaryData(written) !=
               std::get<std::vector<std::uint8_t>>(edit.data)) {
        Broken("the bytes read back differ");
    }
    return 0;
}
