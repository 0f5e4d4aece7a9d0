#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace furnelle {

// Where the guard below hands what it catches. The program installs its application object's
// error box, Application::ShowException, which this layer cannot name: the program is above it.
using ErrorReporter = void (*)(const std::exception &error);

// Makes reporter the one the guard hands errors to, and returns the one it replaces. While none
// is installed, the message goes to standard error.
ErrorReporter InstallErrorReporter(ErrorReporter reporter);

// Hands error to the installed reporter.
void ReportError(const std::exception &error);

// Wraps a handler of the window for connecting to a signal, and the program's start-up.
//
// An exception must never unwind through Qt's event dispatch. What escapes the handler goes to
// the installed reporter instead (in the program, the standard error box), as the event loop of
// the original platform showed it, and the loop carries on with the window as the handler left
// it. So the handlers themselves catch nothing.
template <class Handler> auto Guarded(Handler handler)
{
    return [handler = std::move(handler)]() {
        try {
            handler();
        } catch (const std::exception &error) {
            ReportError(error);
        } catch (...) {
            // Not an error class of ours: reported as an error with no message.
            ReportError(std::runtime_error(std::string()));
        }
    };
}

} // namespace furnelle
