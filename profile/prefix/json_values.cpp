/*
 * Parses text into a JSON root of the required kind and reads string members from it, answering
 * none on a mismatch.
 */
#include "json_values.h"

namespace profile::prefix {

std::optional<Json> LoadJsonObject(std::string_view text)
{
    // The false turns exceptions off: malformed text comes back as a discarded value, tested next.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    return root;
}

std::optional<Json> LoadJsonArray(std::string_view text)
{
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_array())
        return std::nullopt;
    return root;
}

std::optional<std::string> JsonText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::string();
    if (!it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

} // namespace profile::prefix
