#include "system_colours.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace furnelle {

QColor HotLightColour()
{
#ifdef Q_OS_WIN
    const COLORREF colour = GetSysColor(COLOR_HOTLIGHT);
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
#else
    // Where the system has no such colour: the value Windows has unless the user changed it.
    return QColor(0x00, 0x66, 0xcc);
#endif
}

} // namespace furnelle
