#include "save_commands.h"

#include "profile_keys.h"
#include "registry.h"
#include "str_to_int.h"

#include <cstdint>

namespace profile {

void SaveName(const PlayerChecks &players, const std::string &name)
{
    for (int player = 0; player < 4; ++player) {
        if (!players[static_cast<std::size_t>(player)])
            continue;
        Registry registry;
        registry.OpenKey(PlayerKey(player), true);
        registry.WriteString("Name", name);
    }
}

void SaveFur(const PlayerChecks &players, const std::array<std::string, 4> &fur)
{
    for (int player = 0; player < 4; ++player) {
        if (!players[static_cast<std::size_t>(player)])
            continue;
        // Each byte is the low 8 bits of the box's value, so 256 gives 0 and -1 gives 255.
        std::array<std::uint8_t, 4> record{};
        for (std::size_t i = 0; i < record.size(); ++i)
            record[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(StrToInt(fur[i])));
        Registry registry;
        registry.OpenKey(PlayerKey(player), true);
        registry.WriteBinaryData("Color", record);
    }
}

void SaveServer(const std::string &server)
{
    Registry registry;
    registry.OpenKey(kGameKey, true);
    registry.WriteString("NetServerName", server);
}

} // namespace profile
