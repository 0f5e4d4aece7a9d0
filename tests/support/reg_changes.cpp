/*
 * Checks that an edit to the registry touched nothing else. OtherChanges applies the intended
 * values to a copy of the earlier export, then compares that expectation with the later export in
 * both directions and writes one line for each difference. ExportedString puts a plain text into
 * the form in which such exports hold it, so that it can serve as a value's data.
 */
#include "reg_changes.h"

#include <algorithm>
#include <cctype>

namespace furnelle::test {

std::string ExportedString(const std::string &utf8)
{
    std::string out = "\"";
    for (const char c : utf8) {
        // The text C:\x becomes "C:\\x", with the quotes as part of the result.
        if (c == '\\' || c == '"')
            out += {'\\', c};
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out + "\"";
}

namespace {

std::string Folded(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The entry of `map` whose name matches `name` as Windows compares names, or `name` itself.
template <typename Map> std::string ExistingName(const Map &map, const std::string &name)
{
    for (const auto &[existing, unused] : map) {
        if (Folded(existing) == Folded(name))
            return existing;
    }
    return name;
}

} // namespace

std::string OtherChanges(const RegKeys &before, const RegKeys &after,
                         const std::vector<ExportedValue> &changed)
{
    RegKeys expected = before;
    for (const ExportedValue &value : changed) {
        // The keys above an edited key appear, empty, when they did not exist.
        for (std::size_t at = value.key.find('\\'); at != std::string::npos;
             at = value.key.find('\\', at + 1)) {
            // For HKEY_CURRENT_USER\Software\X this visits HKEY_CURRENT_USER and then
            // HKEY_CURRENT_USER\Software. A parent missing from `after`, as when the export began
            // lower down, is not expected.
            const std::string parent = ExistingName(after, value.key.substr(0, at));
            if (after.contains(parent))
                expected[ExistingName(expected, parent)];
        }
        // The spelling comes from `expected`, so a key or value whose case changed shows up as one
        // lost and one added.
        auto &values = expected[ExistingName(expected, value.key)];
        values[ExistingName(values, value.name)] = value.data;
    }

    std::string changes;
    for (const auto &[path, expected_values] : expected) {
        const auto found = after.find(path);
        // A lost key gets a single line; its values are not listed.
        if (found == after.end()) {
            changes += "lost key " + path + "\n";
            continue;
        }
        for (const auto &[value, text] : expected_values) {
            const auto got = found->second.find(value);
            if (got == found->second.end())
                changes += "lost " + path + " \"" + value + "\"\n";
            else if (got->second != text)
                changes += "changed " + path + " \"" + value + "\": " + text.substr(0, 80) +
                           " became " + got->second.substr(0, 80) + "\n";
        }
        for (const auto &[value, text] : found->second) {
            if (!expected_values.contains(value))
                changes += "added " + path + " \"" + value + "\"\n";
        }
    }
    for (const auto &[path, unused] : after) {
        if (!expected.contains(path))
            changes += "added key " + path + "\n";
    }
    return changes;
}

} // namespace furnelle::test
