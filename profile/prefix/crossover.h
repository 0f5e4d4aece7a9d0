#pragma once

#include "launcher_records.h"

#include <optional>
#include <string>
#include <string_view>

// CrossOver (Linux): ~/.cxoffice/cxoffice.conf, in its ini form, names the folder of bottles.
namespace profile::prefix {

// CrossOver's cxoffice.conf: "BottleDir" of its [CrossOver] section, the folder it keeps its
// bottles in; empty when unset.
std::optional<std::string> ParseCrossOverBottleDir(std::string_view conf);

// The place's folder is cxoffice.conf itself.
void ReadCrossOverRecords(const LauncherPlace &place, LauncherRecords &out);

} // namespace profile::prefix
