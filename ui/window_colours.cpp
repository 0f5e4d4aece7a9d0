/*
 * Pairs each fixed colour with its system background and keeps no state, so changed system colours
 * need a new call.
 */
#include "window_colours.h"

#include "readable_colour.h"

namespace furnelle {

bool IsContrastTheme(const SystemColours &system)
{
    return system.highContrast || Luminance(system.windowText) > Luminance(system.window);
}

WindowColours ColoursFor(const SystemColours &system)
{
    const QColor red(Qt::red);
    const QColor white(Qt::white);
    return {
        .systemPairs = IsContrastTheme(system),
        .heading = ShadedToRead(system.buttonFace, red),
        .captionBox = system.menuText,
        .captionText = ReadableOn(system.menuText, white),
        .helpBox = system.hotLight,
        .helpText = ReadableOn(system.hotLight, white),
    };
}

} // namespace furnelle
