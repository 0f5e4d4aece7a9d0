#include "save_commands.h"

#include "profile_keys.h"
#include "registry.h"
#include "str_to_int.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace profile {

namespace {

// Runs write on the key of each checked player, P0 to P3 in turn, each key through a Registry
// of its own that is released before the next is opened.
template <class Write>
void WriteForCheckedPlayers(const Destination &destination, const PlayerChecks &players,
                            Write write)
{
    for (std::size_t player = 0; player < players.size(); ++player) {
        if (!players[player])
            continue;
        Registry registry(destination);
        registry.OpenKey(PlayerKey(static_cast<int>(player)), true);
        write(registry);
    }
}

// Each byte is the low 8 bits of its box's value, so 256 gives 0 and -1 gives 255. The bytes
// follow the boxes' names, bo1 to bo4: Body, Armsling, Headband, Blaster. The window shows the
// boxes in another order, Body, Headband, Blaster, Armsling from left to right.
std::array<std::uint8_t, 4> FurRecord(const std::array<std::u16string, 4> &fur)
{
    std::array<std::uint8_t, 4> record{};
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(StrToInt(fur[i])));
    return record;
}

} // namespace

void SaveName(const Destination &destination, const PlayerChecks &players, std::u16string_view name)
{
    WriteForCheckedPlayers(destination, players,
                           [&](Registry &registry) { registry.WriteString(u"Name", name); });
}

void SaveFur(const Destination &destination, const PlayerChecks &players,
             const std::array<std::u16string, 4> &fur)
{
    // Converted before any key is opened, so that a bad box creates no key; but only when a
    // player is checked, since the boxes are read for each player written.
    if (std::ranges::none_of(players, std::identity{}))
        return;
    const std::array<std::uint8_t, 4> record = FurRecord(fur);
    WriteForCheckedPlayers(destination, players,
                           [&](Registry &registry) { registry.WriteBinaryData(u"Color", record); });
}

void SaveServer(const Destination &destination, std::u16string_view server)
{
    Registry registry(destination);
    registry.OpenKey(kGameKey, true);
    registry.WriteString(u"NetServerName", server);
}

} // namespace profile
