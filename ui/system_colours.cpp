#include "system_colours.h"

#include <QApplication>
#include <QPalette>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace furnelle {

namespace {

#ifdef Q_OS_WIN
QColor SystemColour(int index)
{
    const COLORREF colour = GetSysColor(index);
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

bool HighContrastOn()
{
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}
#endif

} // namespace

SystemColours CurrentSystemColours()
{
#ifdef Q_OS_WIN
    return {SystemColour(COLOR_WINDOW),
            SystemColour(COLOR_WINDOWTEXT),
            SystemColour(COLOR_BTNFACE),
            SystemColour(COLOR_BTNTEXT),
            SystemColour(COLOR_MENUTEXT),
            SystemColour(COLOR_HOTLIGHT),
            HighContrastOn()};
#else
    // Where the system has no colours of its own, the palette's; menu text is the window text,
    // as it is in Windows' own schemes, and hot-tracking Windows' value unless the user changed it.
    const QPalette palette = QApplication::palette();
    return {palette.color(QPalette::Base),
            palette.color(QPalette::Text),
            palette.color(QPalette::Button),
            palette.color(QPalette::ButtonText),
            palette.color(QPalette::WindowText),
            QColor(0x00, 0x66, 0xcc),
            false};
#endif
}

} // namespace furnelle
