#pragma once

#include <map>
#include <string>
#include <string_view>

namespace furnelle::test {

// What Wine's `reg export` wrote: for each key path as printed ("HKEY_CURRENT_USER\Software\..."),
// each value name ("" for the default value) and its data exactly as printed after the "=",
// with wrapped hex lines joined: "\"text\"", "hex:0c,22,38,4e", "dword:00000001".
using RegKeys = std::map<std::string, std::map<std::string, std::string>>;

// Parses the UTF-16LE file that `reg export` writes.
RegKeys ParseRegExport(std::string_view utf16le_bytes);

// The text of a string value's data as printed ("\"a\\\\b\"" gives "a\\b"), in UTF-8.
std::string RegExportString(std::string_view data);

} // namespace furnelle::test
