#include "launcher_configs.h"

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <iterator>
#include <map>

namespace profile::prefix {

namespace {

using Json = nlohmann::json;

// A mapping as PyYAML's safe_load makes a dict of it, yaml-cpp keeping the first of two equal
// keys and taking "<<" for a plain key: the pairs its merge keys bring come first (of a list of
// maps, the earlier map wins), then its own, and a key given twice keeps its last value. Keys
// are compared as text.
using YamlPairs = std::vector<std::pair<std::string, YAML::Node>>;

class PyYaml {
public:
    // The pairs of a mapping, each key once, in the order PyYAML's dict keeps them; none when the
    // node is no mapping, or not one PyYAML reads (a merge of something else than maps, a key
    // that is itself a list or a map), or when its merges nest too deep or bring too many pairs
    // (aliases make a few lines bring billions).
    std::optional<YamlPairs> Map(const YAML::Node &node)
    {
        YamlPairs all;
        if (!Flatten(node, all, 0))
            return std::nullopt;
        YamlPairs pairs;
        std::map<std::string, std::size_t> at;
        for (auto &[key, value] : all) {
            const auto [it, added] = at.try_emplace(key, pairs.size());
            if (added)
                pairs.emplace_back(std::move(key), std::move(value));
            else
                pairs[it->second].second = std::move(value);
        }
        return pairs;
    }

private:
    static constexpr int kDepthLimit = 64;

    static bool IsMergeKey(const YAML::Node &key)
    {
        // Only a plain "<<" merges: a quoted one is the text "<<".
        return key.IsScalar() && key.Scalar() == "<<" &&
               (key.Tag() == "?" || key.Tag() == "tag:yaml.org,2002:merge");
    }

    bool Flatten(const YAML::Node &map, YamlPairs &out, int depth)
    {
        if (!map.IsMap() || depth > kDepthLimit)
            return false;
        YamlPairs merged;
        YamlPairs own;
        for (const auto &pair : map) {
            if (pairs_left_ == 0)
                return false;
            --pairs_left_;
            const YAML::Node &key = pair.first;
            if (IsMergeKey(key)) {
                const YAML::Node &value = pair.second;
                if (value.IsMap()) {
                    if (!Flatten(value, merged, depth + 1))
                        return false;
                } else if (value.IsSequence()) {
                    std::vector<YamlPairs> maps;
                    for (const YAML::Node &each : value) {
                        if (!Flatten(each, maps.emplace_back(), depth + 1))
                            return false;
                    }
                    for (auto each = maps.rbegin(); each != maps.rend(); ++each)
                        std::ranges::move(*each, std::back_inserter(merged));
                } else {
                    return false;
                }
            } else if (key.IsScalar()) {
                own.emplace_back(key.Scalar(), pair.second);
            } else if (!key.IsNull()) {
                return false; // PyYAML cannot make a dict key of a list or a map
            }
        }
        std::ranges::move(merged, std::back_inserter(out));
        std::ranges::move(own, std::back_inserter(out));
        return true;
    }

    // Far more than any launcher's file holds.
    std::size_t pairs_left_ = 100000;
};

const YAML::Node *Find(const YamlPairs &pairs, std::string_view key)
{
    const auto it =
        std::ranges::find_if(pairs, [&](const auto &pair) { return pair.first == key; });
    return it == pairs.end() ? nullptr : &it->second;
}

bool IsMissing(const YAML::Node *value)
{
    return !value || !value->IsDefined() || value->IsNull();
}

// The document's top mapping, or none when it is not YAML whose top is a map.
std::optional<YamlPairs> LoadYamlMap(std::string_view text, PyYaml &yaml)
{
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        return yaml.Map(root);
    } catch (const YAML::Exception &) {
        return std::nullopt;
    }
}

// A mapping under `key`: empty when the key is missing or null, none when it is not a map.
std::optional<YamlPairs> YamlSection(const YamlPairs &map, const char *key, PyYaml &yaml)
{
    const YAML::Node *value = Find(map, key);
    if (IsMissing(value))
        return YamlPairs();
    return yaml.Map(*value);
}

// A scalar of a map as text: empty when the key is missing or null, none when it is not a
// scalar.
std::optional<std::string> YamlText(const YamlPairs &map, const char *key)
{
    const YAML::Node *value = Find(map, key);
    if (IsMissing(value))
        return std::string();
    if (!value->IsScalar())
        return std::nullopt;
    return value->Scalar();
}

// WINEPREFIX of the "env:" of a "system:" section.
std::optional<LutrisSystemOptions> LutrisSystem(const YamlPairs &root, PyYaml &yaml)
{
    const std::optional<YamlPairs> system = YamlSection(root, "system", yaml);
    if (!system)
        return std::nullopt;
    const std::optional<YamlPairs> env = YamlSection(*system, "env", yaml);
    if (!env)
        return std::nullopt;
    LutrisSystemOptions options;
    if (const YAML::Node *prefix = Find(*env, "WINEPREFIX")) {
        if (!IsMissing(prefix) && !prefix->IsScalar())
            return std::nullopt;
        // Given empty, or null, it still names no prefix Wine can use.
        options.wineprefix = IsMissing(prefix) ? std::string() : prefix->Scalar();
    }
    return options;
}

std::optional<Json> LoadJsonObject(std::string_view text)
{
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    return root;
}

// A string member of an object: empty when missing or null, none when it is something else.
std::optional<std::string> JsonText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::string();
    if (!it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The objects of an array (or of an object's values), each read by `read`.
template <typename Entry, typename Read>
std::optional<std::vector<Entry>> JsonEntries(const Json &list, Read &&read)
{
    if (!list.is_array() && !list.is_object())
        return std::nullopt;
    std::vector<Entry> found;
    for (const Json &entry : list) {
        if (!entry.is_object())
            return std::nullopt;
        std::optional<Entry> read_entry = read(entry);
        if (!read_entry)
            return std::nullopt;
        found.push_back(std::move(*read_entry));
    }
    return found;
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
    if (list == root->end())
        return std::vector<HeroicInstall>();
    if (!list->is_array())
        return std::nullopt;
    return JsonEntries<HeroicInstall>(*list, read);
}

// CrossOver's settings files: lines of [Section] and "Name" = "Value", a backslash quoting the
// character after it, comments starting with ";"; names and sections are matched ignoring case.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string Lowered(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// The quoted text at the start of `line` into `out`, and `line` moved past it.
bool TakeQuoted(std::string_view &line, std::string &out)
{
    if (!line.starts_with('"'))
        return false;
    out.clear();
    for (std::size_t at = 1; at < line.size(); ++at) {
        if (line[at] == '"') {
            line.remove_prefix(at + 1);
            return true;
        }
        if (line[at] == '\\' && at + 1 < line.size())
            ++at;
        out += line[at];
    }
    return false;
}

} // namespace

std::optional<LutrisGameConfig> ParseLutrisGame(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    if (!root)
        return std::nullopt;
    const std::optional<YamlPairs> game = YamlSection(*root, "game", reader);
    if (!game)
        return std::nullopt;
    std::optional<std::string> exe = YamlText(*game, "exe");
    std::optional<std::string> prefix = YamlText(*game, "prefix");
    std::optional<LutrisSystemOptions> system = LutrisSystem(*root, reader);
    if (!exe || !prefix || !system)
        return std::nullopt;
    return LutrisGameConfig{std::move(*exe), std::move(*prefix), std::move(*system)};
}

std::optional<LutrisSystemOptions> ParseLutrisSystemOptions(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    return root ? LutrisSystem(*root, reader) : std::nullopt;
}

std::optional<std::string> ParseBottlesCustomPath(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    return root ? YamlText(*root, "custom_bottles_path") : std::nullopt;
}

std::optional<std::string> ParseBottlesPlaceholder(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    return root ? YamlText(*root, "Path") : std::nullopt;
}

std::optional<std::vector<std::string>> ParseBottleProgramFiles(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    if (!root)
        return std::nullopt;
    const std::optional<YamlPairs> programs = YamlSection(*root, "External_Programs", reader);
    if (!programs)
        return std::nullopt;
    std::vector<std::string> files;
    for (const auto &[id, entry] : *programs) {
        const std::optional<YamlPairs> program = reader.Map(entry);
        if (!program)
            return std::nullopt;
        for (const char *key : {"executable", "path"}) {
            std::optional<std::string> file = YamlText(*program, key);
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
    if (!folder || !old_default || !shared)
        return std::nullopt;
    // Before defaultWinePrefixDir, Heroic made each game's prefix beside the default one.
    if (folder->empty() && !old_default->empty()) {
        const std::size_t slash = old_default->find_last_of('/');
        if (slash != std::string::npos && slash > 0)
            folder = old_default->substr(0, slash);
    }
    return HeroicSettings{std::move(*folder), std::move(*shared)};
}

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
    const Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_array())
        return std::nullopt;
    return JsonEntries<HeroicInstall>(root, [](const Json &entry) -> std::optional<HeroicInstall> {
        std::optional<std::string> app = JsonText(entry, "id");
        std::optional<std::string> folder = JsonText(entry, "path");
        if (!app || !folder)
            return std::nullopt;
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

std::optional<std::string> ParseMinigalaxyInstallDir(std::string_view json)
{
    const std::optional<Json> root = LoadJsonObject(json);
    return root ? JsonText(*root, "install_dir") : std::nullopt;
}

std::optional<std::string> ParseFaugusDefaultPrefix(std::string_view json)
{
    const std::optional<Json> root = LoadJsonObject(json);
    return root ? JsonText(*root, "default-prefix") : std::nullopt;
}

std::optional<std::vector<FaugusGame>> ParseFaugusGames(std::string_view json)
{
    const Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_array())
        return std::nullopt;
    return JsonEntries<FaugusGame>(root, [](const Json &entry) -> std::optional<FaugusGame> {
        std::optional<std::string> title = JsonText(entry, "title");
        std::optional<std::string> path = JsonText(entry, "path");
        std::optional<std::string> prefix = JsonText(entry, "prefix");
        std::optional<std::string> runner = JsonText(entry, "runner");
        if (!title || !path || !prefix || !runner)
            return std::nullopt;
        return FaugusGame{std::move(*title), std::move(*path), std::move(*prefix),
                          std::move(*runner)};
    });
}

std::optional<std::string> ParseCrossOverBottleDir(std::string_view conf)
{
    std::string section;
    std::string found;
    while (!conf.empty()) {
        const std::size_t end = conf.find('\n');
        std::string_view line = Trimmed(conf.substr(0, end));
        conf = end == std::string_view::npos ? std::string_view() : conf.substr(end + 1);
        if (line.empty() || line.starts_with(';'))
            continue;
        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            section = Lowered(line.substr(1, close - 1));
            continue;
        }
        std::string name;
        std::string value;
        if (!TakeQuoted(line, name))
            return std::nullopt;
        line = Trimmed(line);
        if (!line.starts_with('='))
            return std::nullopt;
        line = Trimmed(line.substr(1));
        if (!TakeQuoted(line, value))
            return std::nullopt;
        if (section == "crossover" && Lowered(name) == "bottledir")
            found = std::move(value);
    }
    return found;
}

} // namespace profile::prefix
