/*
 * Turns the text of a user.reg into lists of values and section times, then answers lookups on
 * them. One pass carries the current key from each header to the value lines below it, and
 * duplicates stay in file order so that the lookups can let the last one win. Data is kept as
 * written until a caller decodes it as a string or as bytes.
 */
#include "user_reg_reader.h"

#include "wine/reg_text.h"

namespace furnelle::faults {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Callers check that pos is below text.size() first: after a last line without a newline, pos ends
// one past the size.
std::string_view NextLine(std::string_view text, std::size_t &pos)
{
    std::size_t end = text.find('\n', pos);
    if (end == npos)
        end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

} // namespace

FileValues ReadFileValues(std::string_view text)
{
    FileValues file;
    std::u16string key;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string_view line = NextLine(text, pos);
        if (line.starts_with('[')) {
            key.clear();
            profile::wine::ParseEscaped(line, 1, ']', &key);
            // Zero stands until a #time= line follows, so a section without one still has an
            // entry.
            file.times.emplace_back(key, 0);
        } else if (line.starts_with("#time=") && !file.times.empty()) {
            file.times.back().second = std::stoull(std::string(line.substr(6)), nullptr, 16);
        } else if (line.starts_with('"') || line.starts_with('@')) {
            FileValue value{key, {}, {}};
            std::size_t at = 1;
            if (line.front() == '"')
                at = profile::wine::ParseEscaped(line, 1, '"', &value.name);
            // Here at is the index of the '=', which is 1 for "@=" and just past the closing quote
            // for a name.
            if (at == npos || at >= line.size())
                continue;
            value.data = line.substr(at + 1);
            // Quoted data may end in a backslash without being continued. Otherwise "hex:01,02,\"
            // followed by "  03" becomes "hex:01,02,03".
            while (value.data.ends_with('\\') && !value.data.starts_with('"') &&
                   pos < text.size()) {
                value.data.pop_back();
                std::string_view next = NextLine(text, pos);
                next.remove_prefix(std::min(next.find_first_not_of(" \t"), next.size()));
                value.data += next;
            }
            file.values.push_back(std::move(value));
        }
    }
    return file;
}

std::optional<std::u16string> StringData(std::string_view data)
{
    if (!data.starts_with('"'))
        return std::nullopt;
    std::u16string text;
    // The closing quote must be the last character, so text after it gives nothing.
    if (profile::wine::ParseEscaped(data, 1, '"', &text) != data.size())
        return std::nullopt;
    return text;
}

std::optional<std::vector<std::uint8_t>> BinaryData(std::string_view data)
{
    if (!data.starts_with("hex:"))
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    // Each byte takes two digits and a comma: "hex:01,ff" is read at 4 and 7, and "hex:" alone
    // gives an empty vector.
    for (std::size_t i = 4; i + 1 < data.size(); i += 3)
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoul(std::string(data.substr(i, 2)), nullptr, 16)));
    return bytes;
}

std::optional<FileValue> LastValue(const FileValues &file, std::u16string_view key,
                                   std::u16string_view name)
{
    std::optional<FileValue> found;
    for (const FileValue &value : file.values) {
        // No early exit, so a later match replaces an earlier one, even from a repeated section.
        if (profile::wine::PlaceOfKey(value.key, key) == profile::wine::KeyPlace::Same &&
            profile::wine::NamesEqual(value.name, name))
            found = value;
    }
    return found;
}

std::optional<std::uint64_t> KeyTime(const FileValues &file, std::u16string_view key)
{
    // A last section without #time= gives 0; nothing is returned only when no section matches.
    std::optional<std::uint64_t> found;
    for (const auto &[section, time] : file.times) {
        if (profile::wine::PlaceOfKey(section, key) == profile::wine::KeyPlace::Same)
            found = time;
    }
    return found;
}

} // namespace furnelle::faults
