#pragma once

#include "error_box.h"

#include <stdexcept>
#include <utility>

namespace furnelle {

// Wraps a handler of the window for connecting to a signal.
//
// An exception must never unwind through Qt's event dispatch. What escapes the handler is
// shown in the standard error box instead, as the event loop of the original platform did,
// and the loop carries on with the window as the handler left it. So the handlers themselves
// catch nothing.
template <class Handler> auto Guarded(Handler handler)
{
    return [handler = std::move(handler)]() {
        try {
            handler();
        } catch (const std::exception &error) {
            ShowErrorBox(error);
        } catch (...) {
            // Not an error class of ours: reported as an error with no message.
            ShowErrorBox(std::runtime_error(std::string()));
        }
    };
}

} // namespace furnelle
