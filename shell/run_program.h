#pragma once

#include "application.h"
#include "display_platform.h"
#include "guarded.h"

#include <cstdio>

namespace furnelle {

// The whole life of the program: start-up, the event loop until the main window is closed,
// and the report of whatever escapes start-up, in the same error box as any other error.
// Returns the exit code: 0 once Qt is up, whatever happened then; 1 where no display opens,
// which the program says in one sentence on standard error instead of letting Qt abort.
template <class MainForm> int RunProgram(const char *program, MainForm *&instance)
{
    const std::optional<std::string> platform = ChooseDisplayPlatform();
    if (!platform) {
        std::fprintf(stderr, "%s\n", kNoDesktopMessage);
        return 1;
    }
    Application application(program, *platform);
    Guarded([&] {
        application.Initialize();
        application.CreateForm(instance);
        application.Run();
    })();
    instance = nullptr;
    return 0;
}

} // namespace furnelle
