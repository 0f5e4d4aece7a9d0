#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace furnelle::faults {

// One value line (with its continuation lines) of a user.reg, in file order.
struct FileValue {
    std::u16string key;  // decoded, components joined by '\'
    std::u16string name; // decoded; empty for "@"
    std::string data;    // as written after '=', wrapped hex joined into one line
};

// A plain reader of files that are already known to be good (Wine wrote them, or the editor
// accepted them): it keeps what a comparison needs and checks nothing.
struct FileValues {
    std::vector<FileValue> values;
    // The "#time=" of the last section of each key, in file order of the sections.
    std::vector<std::pair<std::u16string, std::uint64_t>> times;
};

FileValues ReadFileValues(std::string_view text);

// The decoded text of a string value's data ("\"a\\\\b\"" gives "a\\b"), or nothing when the
// data is not a plain string.
std::optional<std::u16string> StringData(std::string_view data);

// The bytes of "hex:..." data, or nothing when it is not REG_BINARY.
std::optional<std::vector<std::uint8_t>> BinaryData(std::string_view data);

// The last value of that name in that key (keys and names compared as wineserver does), if any.
std::optional<FileValue> LastValue(const FileValues &file, std::u16string_view key,
                                   std::u16string_view name);

// The "#time=" of the last section of `key`, or nothing.
std::optional<std::uint64_t> KeyTime(const FileValues &file, std::u16string_view key);

} // namespace furnelle::faults
