#pragma once

#include "application.h"
#include "guarded.h"

namespace furnelle {

// The whole life of the program: start-up, the event loop until the main window is closed,
// and the report of whatever escapes start-up, in the same error box as any other error.
// Returns the exit code, which is 0 on every path.
template <class MainForm> int RunProgram(const char *program, MainForm *&instance)
{
    Application application(program);
    Guarded([&] {
        application.Initialize();
        application.CreateForm(instance);
        application.Run();
    })();
    instance = nullptr;
    return 0;
}

} // namespace furnelle
