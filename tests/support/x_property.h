#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace furnelle::test {

// A window may vanish between noticing it and reading it. That is no failure of a test, but
// Xlib's default handler of the error ends the process: this handler lets the read fail instead.
void IgnoreXErrors();

// The first `count` numbers of a CARDINAL property of the window, or nothing when it has fewer.
std::optional<std::vector<long>> CardinalProperty(Display *display, Window window,
                                                  const char *property, long count);

// The process the window says it belongs to (_NET_WM_PID), if it says.
std::optional<long> WindowPid(Display *display, Window window);

} // namespace furnelle::test
