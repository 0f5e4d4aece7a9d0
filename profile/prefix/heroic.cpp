/*
 * Collects the Wine prefixes that Heroic's JSON files point to and adds them to the caller's
 * LauncherRecords. The Parse functions turn one file's text into plain values: a member of the
 * wrong type refuses the whole file with none, while a missing one only gives an empty string.
 * ReadHeroicRecords runs them in order, settings first, then each game's prefix, then the store
 * lists, and joins the last two by app name. A prefix tied to a recognised install is recorded as
 * naming the game; the rest are recorded as places to look.
 */
#include "heroic.h"

#include "json_values.h"

#include <algorithm>
#include <map>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

// The objects of an array member "key" of the root object, each read by `read`.
template <typename Read>
std::optional<std::vector<HeroicInstall>> JsonList(std::string_view text, const char *key,
                                                   Read &&read)
{
    const std::optional<Json> root = LoadJsonObject(text);
    if (!root)
        return std::nullopt;
    const auto list = root->find(key);
    // Without the key the file lists no games, a valid empty result; none is kept for a text or
    // member of the wrong shape.
    if (list == root->end())
        return std::vector<HeroicInstall>();
    if (!list->is_array())
        return std::nullopt;
    return JsonEntries<HeroicInstall>(*list, read);
}

} // namespace

std::optional<HeroicSettings> ParseHeroicSettings(std::string_view json)
{
    const std::optional<Json> root = LoadJsonObject(json);
    if (!root)
        return std::nullopt;
    const auto defaults = root->find("defaultSettings");
    // Settings with everything empty differ from none: on them ReadHeroicRecords takes only the
    // factory "default" prefix, on none it tries "shared" as well.
    if (defaults == root->end())
        return HeroicSettings{};
    if (!defaults->is_object())
        return std::nullopt;
    const std::optional<std::string> folder = JsonText(*defaults, "defaultWinePrefix");
    const std::optional<std::string> newer_folder = JsonText(*defaults, "defaultWinePrefixDir");
    std::optional<std::string> shared = JsonText(*defaults, "winePrefix");
    if (!folder || !newer_folder || !shared)
        return std::nullopt;
    HeroicSettings settings{{}, std::move(*shared)};
    if (!folder->empty())
        settings.prefix_folders.push_back(*folder);
    // Added only when it differs, so that a folder is not searched twice: "/g/A" and "/g/A" give
    // one entry, "/g/A" and "/g/B" give two, in that order.
    if (!newer_folder->empty() && *newer_folder != *folder)
        settings.prefix_folders.push_back(*newer_folder);
    return settings;
}

std::optional<std::string> ParseHeroicGamePrefix(std::string_view json, std::string_view app)
{
    const std::optional<Json> root = LoadJsonObject(json);
    if (!root)
        return std::nullopt;
    // The game's settings sit under its own app name: for app "abc", {"abc": {"winePrefix": "/p"}}
    // gives "/p".
    const auto game = root->find(std::string(app));
    if (game == root->end())
        return std::string();
    if (!game->is_object())
        return std::nullopt;
    return JsonText(*game, "winePrefix");
}

std::optional<std::vector<HeroicInstall>> ParseHeroicGogInstalled(std::string_view json)
{
    // Neither program nor title is read here, so both stay empty and the folder is what the caller
    // can recognise such an install by.
    return JsonList(json, "installed", [](const Json &entry) -> std::optional<HeroicInstall> {
        std::optional<std::string> app = JsonText(entry, "appName");
        std::optional<std::string> folder = JsonText(entry, "install_path");
        std::optional<std::string> platform = JsonText(entry, "platform");
        if (!app || !folder || !platform)
            return std::nullopt;
        return HeroicInstall{std::move(*app), std::move(*folder), {}, {}, std::move(*platform)};
    });
}

std::optional<std::vector<HeroicInstall>> ParseHeroicSideloaded(std::string_view json)
{
    return JsonList(json, "games", [](const Json &entry) -> std::optional<HeroicInstall> {
        std::optional<std::string> app = JsonText(entry, "app_name");
        std::optional<std::string> title = JsonText(entry, "title");
        std::optional<std::string> folder = JsonText(entry, "folder_name");
        // Both start as empty strings, because the check below refuses the entry on none: an entry
        // without "install" passes with them empty. An "install" that is no object, null included,
        // refuses the whole list.
        std::optional<std::string> executable = std::string();
        std::optional<std::string> platform = std::string();
        if (const auto install = entry.find("install"); install != entry.end()) {
            if (!install->is_object())
                return std::nullopt;
            executable = JsonText(*install, "executable");
            platform = JsonText(*install, "platform");
        }
        if (!app || !title || !folder || !executable || !platform)
            return std::nullopt;
        return HeroicInstall{std::move(*app), std::move(*folder), std::move(*executable),
                             std::move(*title), std::move(*platform)};
    });
}

std::optional<std::vector<HeroicInstall>> ParseLegendaryInstalled(std::string_view json)
{
    // An object of the installed games by their app name.
    const std::optional<Json> root = LoadJsonObject(json);
    if (!root)
        return std::nullopt;
    // Walks the object's values; the app name comes from each value's "app_name", not from the key
    // it is stored under.
    return JsonEntries<HeroicInstall>(*root, [](const Json &entry) -> std::optional<HeroicInstall> {
        std::optional<std::string> app = JsonText(entry, "app_name");
        std::optional<std::string> folder = JsonText(entry, "install_path");
        std::optional<std::string> executable = JsonText(entry, "executable");
        std::optional<std::string> title = JsonText(entry, "title");
        std::optional<std::string> platform = JsonText(entry, "platform");
        if (!app || !folder || !executable || !title || !platform)
            return std::nullopt;
        return HeroicInstall{std::move(*app), std::move(*folder), std::move(*executable),
                             std::move(*title), std::move(*platform)};
    });
}

std::optional<std::vector<HeroicInstall>> ParseNileInstalled(std::string_view json)
{
    // A list of the installed games: their id, version, folder and size.
    const std::optional<Json> root = LoadJsonArray(json);
    if (!root)
        return std::nullopt;
    return JsonEntries<HeroicInstall>(*root, [](const Json &entry) -> std::optional<HeroicInstall> {
        std::optional<std::string> app = JsonText(entry, "id");
        std::optional<std::string> folder = JsonText(entry, "path");
        if (!app || !folder)
            return std::nullopt;
        // The platform stays empty, which ReadHeroicRecords counts as Windows.
        return HeroicInstall{std::move(*app), std::move(*folder), {}, {}, {}};
    });
}

std::optional<std::vector<HeroicInstall>> ParseHeroicZoomInstalled(std::string_view json)
{
    return JsonList(json, "installed", [](const Json &entry) -> std::optional<HeroicInstall> {
        std::optional<std::string> app = JsonText(entry, "appName");
        std::optional<std::string> folder = JsonText(entry, "install_path");
        std::optional<std::string> executable = JsonText(entry, "executable");
        std::optional<std::string> platform = JsonText(entry, "platform");
        if (!app || !folder || !executable || !platform)
            return std::nullopt;
        return HeroicInstall{
            std::move(*app), std::move(*folder), std::move(*executable), {}, std::move(*platform)};
    });
}

void ReadHeroicRecords(const LauncherPlace &place, LauncherRecords &out)
{
    const fs::path &config = place.folder;
    const std::string &launcher = place.launcher;
    const fs::path &home = place.home;
    std::string buffer;
    // Stays unset both when config.json does not exist and when it is refused; the choice of
    // shared prefixes below rests on that.
    std::optional<HeroicSettings> settings;
    if (const fs::path file = config / "config.json"; Exists(file))
        settings = ReadFile(file, buffer, out, ParseHeroicSettings);
    std::vector<fs::path> prefix_folders;
    if (settings) {
        for (const std::string &folder : settings->prefix_folders)
            prefix_folders.push_back(Expanded(folder, home));
    }
    if (prefix_folders.empty())
        prefix_folders.push_back(home / "Games/Heroic/Prefixes");

    // By app name. An entry is empty when the game's file gives no winePrefix, and a refused file
    // leaves no entry; either way an install of that app falls back to the shared prefixes.
    std::map<std::string, std::string> game_prefixes;
    const fs::path games_config = config / "GamesConfig";
    const Folder listing(AT_FDCWD, games_config.string());
    for (const std::string &name : Entries(listing, ".json", false)) {
        // Drops the five characters of ".json": "abc.json" becomes "abc", which is also the key
        // looked up inside the file.
        const std::string app = name.substr(0, name.size() - 5);
        if (std::optional<std::string> prefix =
                ReadFile(listing.Fd(), games_config, name, buffer, out,
                         [&](std::string_view json) { return ParseHeroicGamePrefix(json, app); }))
            game_prefixes[app] = std::move(*prefix);
    }

    // The stores' lists of installed games; a game is the game when its record names the
    // program or the title, or its folder holds the program or is named after the game. A game
    // installed for Linux or macOS runs without a prefix.
    std::vector<HeroicInstall> installs;
    const auto read_installs = [&](const char *file, auto &&parse) {
        const fs::path path = config / file;
        if (!Exists(path))
            return;
        // A refused list ends only this call; the other stores' lists are still read.
        std::optional<std::vector<HeroicInstall>> read = ReadFile(path, buffer, out, parse);
        if (!read)
            return;
        for (HeroicInstall &install : *read) {
            const fs::path folder(install.folder);
            // A relative folder would be looked up from the process's current directory, so it is
            // not tested; the program or title can still identify the install.
            const bool in_folder =
                folder.is_absolute() &&
                (HoldsProgram(AT_FDCWD, install.folder) || NamesGame(folder.filename().string()));
            // Another platform drops the install even when its folder or title matches: "linux" is
            // out, "Windows" and an empty string are in.
            const bool windows =
                install.platform.empty() || EqualsIgnoringCase(install.platform, "windows");
            if (windows && (in_folder || IsGameProgram(install.executable) ||
                            (!install.title.empty() && NamesGame(install.title))))
                installs.push_back(std::move(install));
        }
    };
    read_installs("gog_store/installed.json", ParseHeroicGogInstalled);
    read_installs("sideload_apps/library.json", ParseHeroicSideloaded);
    read_installs("legendaryConfig/legendary/installed.json", ParseLegendaryInstalled);
    read_installs("nile_config/nile/installed.json", ParseNileInstalled);
    read_installs("zoom_store/installed.json", ParseHeroicZoomInstalled);
    // A game without a winePrefix of its own runs in the one its getSettings (game_config.ts)
    // gives it: config.json's shared winePrefix, else Heroic's defaultWinePrefix,
    // ~/Games/Heroic/Prefixes/default (constants/paths.ts). That holds before the game has
    // first run too, when Heroic makes that prefix. Without config.json, Heroic writes its
    // factory settings when it starts, whose winePrefix is ~/Games/Heroic/Prefixes/shared in
    // today's config.ts and ~/Games/Heroic/Prefixes/default before: either may be the one.
    const fs::path factory = home / "Games/Heroic/Prefixes";
    std::vector<fs::path> shared_prefixes;
    if (!settings)
        shared_prefixes = {factory / "shared", factory / "default"};
    else if (settings->shared_prefix.empty())
        shared_prefixes = {factory / "default"};
    else
        shared_prefixes = {Expanded(settings->shared_prefix, home)};
    // A true record makes the search count a prefix as installed without looking for the program,
    // so only recognised installs get one. Where two factory prefixes are possible, the install
    // gets a record for both.
    for (const HeroicInstall &install : installs) {
        const auto prefix = game_prefixes.find(install.app);
        if (prefix != game_prefixes.end() && !prefix->second.empty()) {
            out.prefixes.push_back({launcher, Expanded(prefix->second, home), true});
            prefix->second.clear();
        } else {
            for (const fs::path &shared : shared_prefixes)
                out.prefixes.push_back({launcher, shared, true});
        }
    }
    // Prefixes that no recognised install claimed are passed on as false, so the search itself
    // must find the program or the game's key in them.
    for (const auto &[app, prefix] : game_prefixes) {
        if (!prefix.empty())
            out.prefixes.push_back({launcher, Expanded(prefix, home), false});
    }
    // A shared prefix may already have a true record from above. The search identifies a prefix by
    // its user.reg, and a later false record does not undo the first.
    for (const fs::path &shared : shared_prefixes)
        out.prefixes.push_back({launcher, shared, false});
    for (const fs::path &folder : prefix_folders)
        out.folders.push_back({launcher, folder, true});
}

} // namespace profile::prefix
