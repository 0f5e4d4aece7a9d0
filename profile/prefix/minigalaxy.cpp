/*
 * Turns the entries of Minigalaxy's install folder into prefix records, marking one as the game's
 * when its name or a program directly inside it says so.
 */
#include "minigalaxy.h"

#include "json_values.h"

namespace profile::prefix {

namespace fs = std::filesystem;

std::optional<std::string> ParseMinigalaxyInstallDir(std::string_view json)
{
    const std::optional<Json> root = LoadJsonObject(json);
    return root ? JsonText(*root, "install_dir") : std::nullopt;
}

void ReadMinigalaxyRecords(const LauncherPlace &place, LauncherRecords &out)
{
    const fs::path &config = place.folder;
    const std::string &launcher = place.launcher;
    const fs::path &home = place.home;
    std::string buffer;
    // Stays in force when config.json is missing, yields no value or gives an empty install_dir.
    fs::path install_folder = home / "GOG Games";
    if (const fs::path file = config / "config.json"; Exists(file)) {
        const std::optional<std::string> read =
            ReadFile(file, buffer, out, ParseMinigalaxyInstallDir);
        if (read && !read->empty())
            install_folder = Expanded(*read, home);
    }
    const Folder listing(AT_FDCWD, install_folder.string());
    for (const std::string &name : Entries(listing, "", true)) {
        // The folder itself is opened only when its name does not already match.
        const bool names_game = NamesGame(name) || HoldsProgram(listing.Fd(), name);
        // Other games' prefixes are recorded too, with names_game false, and whether "prefix"
        // exists is not checked here.
        out.prefixes.push_back({launcher, install_folder / name / "prefix", names_game});
    }
}

} // namespace profile::prefix
