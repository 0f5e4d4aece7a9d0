#pragma once

#include "reg_export.h"

#include <string>
#include <vector>

namespace furnelle::test {

// One value as `reg export` prints it.
struct ExportedValue {
    std::string key;  // "HKEY_CURRENT_USER\\..."
    std::string name; // "" for the default value
    std::string data; // "\"text\"", "hex:0c,22", ...
};

// A text as `reg export` prints a REG_SZ: quoted, with '\\', '"', CR, LF and NUL escaped.
std::string ExportedString(const std::string &utf8);

// Describes how `after` differs from `before` other than by the `changed` values (and the keys
// above them being created); empty when those are the only changes. Key and value names that
// existed keep their case.
std::string OtherChanges(const RegKeys &before, const RegKeys &after,
                         const std::vector<ExportedValue> &changed);

} // namespace furnelle::test
