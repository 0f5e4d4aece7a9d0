#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// JSON as the launchers written in JavaScript and Python keep their records in it (Heroic,
// Legendary, Nile, Minigalaxy, Faugus Launcher): the few shapes their readers take from it.
namespace profile::prefix {

using Json = nlohmann::json;

// The text's top object, or none when it is not JSON whose top is an object.
std::optional<Json> LoadJsonObject(std::string_view text);

// The text's top array, or none when it is not JSON whose top is an array.
std::optional<Json> LoadJsonArray(std::string_view text);

// A string member of an object: empty when missing or null, none when it is something else.
std::optional<std::string> JsonText(const Json &object, const char *key);

// The objects of an array (or of an object's values), each read by `read`; none when one is no
// object or `read` refuses it.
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

} // namespace profile::prefix
