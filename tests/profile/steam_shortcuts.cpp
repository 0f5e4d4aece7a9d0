/*
 * Builds a binary shortcuts.vdf in memory. Text and Integer each give one field as a type byte, a
 * key ended by NUL and the value; SteamShortcuts joins them into one map per game, keyed by its
 * index from "0", inside an outer map.
 */
#include "steam_shortcuts.h"

#include <filesystem>

namespace furnelle::test {

namespace {

std::string Text(const std::string &key, const std::string &value)
{
    return std::string("\x01", 1) + key + '\0' + value + '\0';
}

std::string Integer(const std::string &key, std::uint32_t value)
{
    std::string bytes = std::string("\x02", 1) + key + '\0';
    // Lowest byte first: 1 becomes 01 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xff);
    return bytes;
}

// The client's StartDir: the program's folder, quoted as its Exe is.
std::string StartDir(const std::string &exe)
{
    std::string program = exe;
    // Needs two characters, so that a lone quote is not taken for both ends.
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        program = program.substr(1, program.size() - 2);
    return "\"" + std::filesystem::path(program).parent_path().string() + "/\"";
}

} // namespace

std::string SteamShortcuts(const std::vector<SteamShortcut> &shortcuts)
{
    const std::string map(1, '\0');
    const std::string end(1, '\x08');
    std::string vdf = map + "shortcuts" + '\0';
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        const SteamShortcut &s = shortcuts[i];
        // An entry without an app_id gets no appid field at all, rather than one of 0. The two
        // ends close tags and then the entry.
        vdf += map + std::to_string(i) + '\0' +
               (s.app_id ? Integer("appid", *s.app_id) : std::string()) + Text("AppName", s.name) +
               Text("Exe", s.exe) + Text("StartDir", StartDir(s.exe)) + Text("icon", "") +
               Text("ShortcutPath", "") + Text("LaunchOptions", s.launch_options) +
               Integer("IsHidden", 0) + Integer("AllowDesktopConfig", 1) +
               Integer("AllowOverlay", 1) + Integer("OpenVR", 0) + Integer("Devkit", 0) +
               Text("DevkitGameID", "") + Integer("DevkitOverrideAppID", 0) +
               Integer("LastPlayTime", 0) + Text("FlatpakAppID", "") + map + "tags" + '\0' + end +
               end;
    }
    // Closes shortcuts, then the outermost map.
    return vdf + end + end;
}

} // namespace furnelle::test
