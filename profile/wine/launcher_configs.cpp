/*
 * Turns the text of launcher configurations, YAML for Lutris and Bottles and JSON for Heroic and
 * Minigalaxy, into strings and small structs. A parser first loads the document and checks that
 * its top is a map or object, then reads members through YamlText or JsonText. Callers get one of
 * three answers: none when the text does not parse or a member it reads has the wrong type, empty
 * when the member is absent, or the value as written. Paths are not expanded or checked on disk.
 * No state is shared, so the parsers can be called in any order.
 */
#include "launcher_configs.h"

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

namespace profile::wine {

namespace {

using Json = nlohmann::json;

// The document, or none when it is not YAML whose top is a map.
std::optional<YAML::Node> LoadYamlMap(std::string_view text)
{
    // YAML::Load reports a syntax error by throwing; caught here, it becomes none. Empty text
    // parses as a null node, so it fails the map test instead.
    try {
        YAML::Node root = YAML::Load(std::string(text));
        if (!root.IsMap())
            return std::nullopt;
        return root;
    } catch (const YAML::Exception &) {
        return std::nullopt;
    }
}

// A scalar of a map as text: empty when the key is missing or null, none when it is not a
// scalar.
std::optional<std::string> YamlText(const YAML::Node &map, const char *key)
{
    const YAML::Node value = map[key];
    // The order matters: a missing key gives an invalid node, on which IsNull would throw.
    // `prefix: ~` is null and so reads as empty, while `prefix: ~/Games` is a plain string.
    if (!value || value.IsNull())
        return std::string();
    if (!value.IsScalar())
        return std::nullopt;
    return value.Scalar();
}

std::optional<Json> LoadJsonObject(std::string_view text)
{
    // The `false` turns exceptions off: a syntax error comes back as a discarded value, tested
    // next.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    return root;
}

// A string member of an object: empty when missing or null, none when it is something else.
std::optional<std::string> JsonText(const Json &object, const char *key)
{
    // `object` must already be known to be an object: on another kind of value find gives end(),
    // which would pass for a missing key.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::string();
    if (!it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The objects of an array member "key" of the root object, each read by `read`.
template <typename Read>
std::optional<std::vector<HeroicInstall>> JsonList(std::string_view text, const char *key,
                                                   Read &&read)
{
    const std::optional<Json> root = LoadJsonObject(text);
    if (!root)
        return std::nullopt;
    const auto list = root->find(key);
    // A missing list means nothing installed, but a null one is refused as not an array.
    if (list == root->end())
        return std::vector<HeroicInstall>();
    if (!list->is_array())
        return std::nullopt;
    std::vector<HeroicInstall> found;
    for (const Json &entry : *list) {
        if (!entry.is_object())
            return std::nullopt;
        std::optional<HeroicInstall> install = read(entry);
        // One unreadable entry rejects the whole list, so a caller never takes a partial list for
        // a complete one.
        if (!install)
            return std::nullopt;
        found.push_back(std::move(*install));
    }
    return found;
}

} // namespace

std::optional<LutrisGameConfig> ParseLutrisGame(std::string_view yaml)
{
    const std::optional<YAML::Node> root = LoadYamlMap(yaml);
    if (!root)
        return std::nullopt;
    const YAML::Node game = (*root)["game"];
    // A document without a "game" map is still valid and gives empty fields, not none.
    if (!game || game.IsNull())
        return LutrisGameConfig{};
    if (!game.IsMap())
        return std::nullopt;
    std::optional<std::string> exe = YamlText(game, "exe");
    std::optional<std::string> prefix = YamlText(game, "prefix");
    if (!exe || !prefix)
        return std::nullopt;
    return LutrisGameConfig{std::move(*exe), std::move(*prefix)};
}

std::optional<std::string> ParseBottlesCustomPath(std::string_view yaml)
{
    const std::optional<YAML::Node> root = LoadYamlMap(yaml);
    return root ? YamlText(*root, "custom_bottles_path") : std::nullopt;
}

std::optional<std::string> ParseBottlesPlaceholder(std::string_view yaml)
{
    const std::optional<YAML::Node> root = LoadYamlMap(yaml);
    return root ? YamlText(*root, "Path") : std::nullopt;
}

std::optional<std::vector<std::string>> ParseBottleProgramFiles(std::string_view yaml)
{
    const std::optional<YAML::Node> root = LoadYamlMap(yaml);
    if (!root)
        return std::nullopt;
    std::vector<std::string> files;
    const YAML::Node programs = (*root)["External_Programs"];
    if (!programs || programs.IsNull())
        return files;
    if (!programs.IsMap())
        return std::nullopt;
    // The map's keys are ignored; only the values, one map per program, are read.
    for (const auto &entry : programs) {
        if (!entry.second.IsMap())
            return std::nullopt;
        // An entry can add two strings, "executable" before "path", and neither is matched against
        // the other. Empty ones are left out, so the result holds no blank names.
        for (const char *key : {"executable", "path"}) {
            std::optional<std::string> file = YamlText(entry.second, key);
            if (!file)
                return std::nullopt;
            if (!file->empty())
                files.push_back(std::move(*file));
        }
    }
    return files;
}

std::optional<HeroicSettings> ParseHeroicSettings(std::string_view json)
{
    const std::optional<Json> root = LoadJsonObject(json);
    if (!root)
        return std::nullopt;
    const auto defaults = root->find("defaultSettings");
    if (defaults == root->end())
        return HeroicSettings{};
    if (!defaults->is_object())
        return std::nullopt;
    std::optional<std::string> folder = JsonText(*defaults, "defaultWinePrefixDir");
    const std::optional<std::string> old_default = JsonText(*defaults, "defaultWinePrefix");
    std::optional<std::string> shared = JsonText(*defaults, "winePrefix");
    // All three must be readable, even when the newer folder is set and the old default will not
    // be used.
    if (!folder || !old_default || !shared)
        return std::nullopt;
    // Before defaultWinePrefixDir, Heroic made each game's prefix beside the default one.
    if (folder->empty() && !old_default->empty()) {
        // Cuts the last component: "/p/default" has its last slash at 2 and gives "/p". With no
        // slash, or only the one at 0 as in "/default", the folder stays empty rather than
        // becoming the root.
        const std::size_t slash = old_default->find_last_of('/');
        if (slash != std::string::npos && slash > 0)
            folder = old_default->substr(0, slash);
    }
    return HeroicSettings{std::move(*folder), std::move(*shared)};
}

// The game's settings sit under its own name, `app`, at the top of the document. An absent game
// and a game without a "winePrefix" both give an empty string.
std::optional<std::string> ParseHeroicGamePrefix(std::string_view json, std::string_view app)
{
    const std::optional<Json> root = LoadJsonObject(json);
    if (!root)
        return std::nullopt;
    const auto game = root->find(std::string(app));
    if (game == root->end())
        return std::string();
    if (!game->is_object())
        return std::nullopt;
    return JsonText(*game, "winePrefix");
}

std::optional<std::vector<HeroicInstall>> ParseHeroicGogInstalled(std::string_view json)
{
    return JsonList(json, "installed", [](const Json &entry) -> std::optional<HeroicInstall> {
        std::optional<std::string> app = JsonText(entry, "appName");
        std::optional<std::string> folder = JsonText(entry, "install_path");
        if (!app || !folder)
            return std::nullopt;
        // The fields are filled by position; the last two, executable and title, are not read from
        // this list and stay empty.
        return HeroicInstall{std::move(*app), std::move(*folder), {}, {}};
    });
}

std::optional<std::vector<HeroicInstall>> ParseHeroicSideloaded(std::string_view json)
{
    return JsonList(json, "games", [](const Json &entry) -> std::optional<HeroicInstall> {
        std::optional<std::string> app = JsonText(entry, "app_name");
        std::optional<std::string> title = JsonText(entry, "title");
        std::optional<std::string> folder = JsonText(entry, "folder_name");
        // Starts as an empty string, not none, so that an entry without "install" passes the check
        // below with no executable.
        std::optional<std::string> executable = std::string();
        if (const auto install = entry.find("install"); install != entry.end()) {
            if (!install->is_object())
                return std::nullopt;
            executable = JsonText(*install, "executable");
        }
        if (!app || !title || !folder || !executable)
            return std::nullopt;
        // Executable comes before title here, unlike the order they are read in. Both are strings,
        // so swapping them would still compile.
        return HeroicInstall{std::move(*app), std::move(*folder), std::move(*executable),
                             std::move(*title)};
    });
}

std::optional<std::string> ParseMinigalaxyInstallDir(std::string_view json)
{
    const std::optional<Json> root = LoadJsonObject(json);
    // None covers both a document that is not an object and an "install_dir" that is not a string;
    // a missing one is empty.
    return root ? JsonText(*root, "install_dir") : std::nullopt;
}

} // namespace profile::wine
