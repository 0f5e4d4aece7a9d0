#include "py_yaml.h"

#include "utf16.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace profile::prefix {

namespace {

constexpr int kDepthLimit = 64;

bool IsUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::optional<Utf8Char> c = FirstUtf8Char(text);
        if (!c)
            return false;
        text.remove_prefix(c->length);
    }
    return true;
}

bool IsMergeKey(const YAML::Node &key)
{
    // Only a plain "<<" merges: a quoted one is the text "<<".
    return key.IsScalar() && key.Scalar() == "<<" &&
           (key.Tag() == "?" || key.Tag() == "tag:yaml.org,2002:merge");
}

} // namespace

std::optional<YamlPairs> PyYaml::Map(const YAML::Node &node)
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

bool PyYaml::Flatten(const YAML::Node &map, YamlPairs &out, int depth)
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
            own.emplace_back(YamlScalar(key), pair.second);
        } else if (!key.IsNull()) {
            return false; // PyYAML cannot make a dict key of a list or a map
        }
    }
    std::ranges::move(merged, std::back_inserter(out));
    std::ranges::move(own, std::back_inserter(out));
    return true;
}

std::optional<YamlPairs> LoadYamlMap(std::string_view text, PyYaml &yaml)
{
    // Lutris and Bottles open their files as UTF-8 text for PyYAML, and cannot read one that is
    // not (Python's decoder refuses it before PyYAML sees it).
    if (!IsUtf8(text))
        return std::nullopt;
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        return yaml.Map(root);
    } catch (const YAML::Exception &) {
        return std::nullopt;
    }
}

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

std::optional<YamlPairs> YamlSection(const YamlPairs &map, const char *key, PyYaml &yaml)
{
    const YAML::Node *value = Find(map, key);
    if (IsMissing(value))
        return YamlPairs();
    return yaml.Map(*value);
}

std::string YamlScalar(const YAML::Node &node)
{
    // yaml-cpp 0.7 turns the escapes "\_" and "\N" of a double-quoted scalar into the single
    // bytes 0xA0 and 0x85, where PyYAML gives U+00A0 and U+0085 ("\L" and "\P" it gets right).
    // PyYAML's emitter writes those escapes for those characters (Lutris names a prefix after
    // the game's title). The document was UTF-8 (LoadYamlMap), so such a byte that is no part
    // of a sequence came from one of the two escapes.
    std::string_view text = node.Scalar();
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (const std::optional<Utf8Char> c = FirstUtf8Char(text)) {
            out += text.substr(0, c->length);
            text.remove_prefix(c->length);
            continue;
        }
        const auto byte = static_cast<unsigned char>(text.front());
        if (byte == 0xa0 || byte == 0x85)
            out += '\xc2';
        out += text.front();
        text.remove_prefix(1);
    }
    return out;
}

std::optional<std::string> YamlText(const YamlPairs &map, const char *key)
{
    const YAML::Node *value = Find(map, key);
    if (IsMissing(value))
        return std::string();
    if (!value->IsScalar())
        return std::nullopt;
    return YamlScalar(*value);
}

} // namespace profile::prefix
