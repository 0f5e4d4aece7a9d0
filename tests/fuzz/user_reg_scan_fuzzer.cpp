// libFuzzer target that holds the store's scan of user.reg in pieces, as it scans a large file,
// to its scan of the whole file in one: on every input both refuse with the same line and reason,
// or both plan the same changes.
//
// Input: four bytes, as in the seeds, of which the first three choose the edit (key, value name,
// data type and arch) and the fourth how many pieces, 2 to 8, the file is cut into; the rest is the
// file.
#include "wine/user_reg_edit.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using profile::wine::FormatError;
using profile::wine::TextEdit;
using profile::wine::ValueEdit;

// Keys of several lengths, so that names as long as one of them, or longer, are met often; some
// hold what folds or decodes to another character.
const std::array<std::u16string_view, 6> kKeys = {
    u"Software\\Epic MegaGames\\Jazz Jackrabbit 2 Special Edition\\1.24\\Player0",
    u"software\\EPIC megagames\\game",
    u"Software\\Br[ack]et \\x41 /;",
    u"A",
    u"Caf\u00e9 \U0001F407\\\"q\"",
    u"",
};
const std::array<std::u16string_view, 4> kNames = {u"Name", u"color", u"", u"Na\"me\\ \\x41"};

struct Outcome {
    std::string refusal; // FormatError's message; empty when the edit is planned
    std::vector<TextEdit> edits;

    bool operator==(const Outcome &) const = default;
};

template <typename Plan> Outcome Run(Plan plan)
{
    try {
        return {{}, plan()};
    } catch (const FormatError &error) {
        return {error.what(), {}};
    }
}

void Print(const char *which, const Outcome &outcome)
{
    std::fprintf(stderr, "%s: %s\n", which,
                 outcome.refusal.empty() ? "planned" : outcome.refusal.c_str());
    for (const TextEdit &edit : outcome.edits)
        std::fprintf(stderr, "  [%zu, %zu) <- \"%s\"\n", edit.begin, edit.end, edit.text.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    ValueEdit edit;
    edit.key = kKeys[data[0] % kKeys.size()];
    edit.name = kNames[data[1] % kNames.size()];
    if (data[2] & 1)
        edit.data = std::vector<std::uint8_t>{0x20, 0x28, 0x30, 0x38};
    else
        edit.data = std::u16string(u"Jazz");
    edit.filetime = 0x1dd91c920660c56;
    const std::string_view arch = data[2] & 2 ? "win64" : "";
    const std::string_view file(reinterpret_cast<const char *>(data) + 4, size - 4);

    const unsigned pieces = 2u + data[3] % 7u;

    const Outcome in_pieces =
        Run([&] { return profile::wine::PlanValueInPieces(file, edit, arch, pieces); });
    const Outcome whole =
        Run([&] { return profile::wine::PlanValueInPieces(file, edit, arch, 1); });
    if (!(in_pieces == whole)) {
        Print("in pieces", in_pieces);
        Print("whole", whole);
        std::abort();
    }
    return 0;
}
