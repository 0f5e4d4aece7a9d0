/*
 * Builds the files of a made-up home as plain byte strings and writes them out, creating the
 * folders first.
 */
#include "made_home.h"

#include "file_bytes.h"

namespace furnelle::bench {

void WriteMaking(const std::filesystem::path &file, const std::string &bytes)
{
    std::filesystem::create_directories(file.parent_path());
    test::WriteFile(file, bytes);
}

std::string ShortcutsVdf(const std::vector<Shortcut> &games)
{
    using namespace std::string_literals;
    const auto text = [](const std::string &key, const std::string &value) {
        return "\x01"s + key + '\0' + value + '\0';
    };
    // The s suffix keeps the embedded NULs; as a plain C string this would end at its first byte.
    std::string vdf = "\0shortcuts\0"s;
    for (std::size_t i = 0; i < games.size(); ++i) {
        const Shortcut &game = games[i];
        vdf += '\0' + std::to_string(i) + '\0';
        vdf += "\x02"
               "appid\0"s;
        // Low byte first: 3000000000 (0xB2D05E00) is stored as 00 5E D0 B2.
        for (int b = 0; b < 4; ++b)
            vdf += static_cast<char>(game.app_id >> (8 * b) & 0xff);
        // Keeps the trailing slash: "/opt/a/Jazz2.exe" gives "/opt/a/". Without a slash, npos + 1
        // wraps to 0 and the folder is empty.
        const std::string folder = game.exe.substr(0, game.exe.rfind('/') + 1);
        vdf += text("AppName", game.name) + text("Exe", '"' + game.exe + '"') +
               text("StartDir", '"' + folder + '"') + "\0tags\0\x08\x08"s;
    }
    return vdf + "\x08\x08";
}

} // namespace furnelle::bench
