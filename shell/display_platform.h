#pragma once

#include <optional>
#include <string>

namespace furnelle {

// What the program says, on standard error, where it finds no display to open its window on.
inline constexpr const char *kNoDesktopMessage =
    "Furnelle needs a graphical desktop, and no X11 or Wayland display could be opened here.";

// The Qt platform to show the window on, chosen before Qt is brought up: where the platform Qt
// picks cannot open a display, Qt ends the program with an abort. An empty name leaves Qt's own
// choice, which then opens; std::nullopt means that no display opens at all.
std::optional<std::string> ChooseDisplayPlatform();

} // namespace furnelle
