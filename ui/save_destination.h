#pragma once

#include "destination.h"

#include <optional>

class QWidget;

namespace furnelle {

// Where the save under way goes, asked of the profile before the save starts: on Windows
// HKEY_CURRENT_USER; on Linux the prefix the search decides on, or, where it cannot tell, the one
// the player chooses in a PrefixChooser over window. Nothing when the player cancels. What
// rules out every place (profile::RegistryError) escapes, for the handler's guard to show.
std::optional<profile::Destination> WhereTheSaveGoes(QWidget *window);

} // namespace furnelle
