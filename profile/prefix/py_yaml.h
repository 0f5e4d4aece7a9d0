#pragma once

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// YAML as PyYAML's safe_load reads it, for the launchers written in Python that keep their
// records in it (Lutris, Bottles): yaml-cpp parses, and this makes of it what PyYAML would.
namespace profile::prefix {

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
    std::optional<YamlPairs> Map(const YAML::Node &node);

private:
    bool Flatten(const YAML::Node &map, YamlPairs &out, int depth);

    // Far more than any launcher's file holds.
    std::size_t pairs_left_ = 100000;
};

// The document's top mapping, or none when it is not YAML whose top is a map.
std::optional<YamlPairs> LoadYamlMap(std::string_view text, PyYaml &yaml);

const YAML::Node *Find(const YamlPairs &pairs, std::string_view key);

bool IsMissing(const YAML::Node *value);

// A mapping under `key`: empty when the key is missing or null, none when it is not a map.
std::optional<YamlPairs> YamlSection(const YamlPairs &map, const char *key, PyYaml &yaml);

// A scalar as PyYAML gives its text.
std::string YamlScalar(const YAML::Node &node);

// A scalar of a map as text: empty when the key is missing or null, none when it is not a
// scalar.
std::optional<std::string> YamlText(const YamlPairs &map, const char *key);

} // namespace profile::prefix
