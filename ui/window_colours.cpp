#include "window_colours.h"

#include "readable_colour.h"

namespace furnelle {

bool IsContrastTheme(const SystemColours &system)
{
    return system.highContrast || Luminance(system.windowText) > Luminance(system.window);
}

WindowColours ColoursFor(const SystemColours &system)
{
    const bool contrast = IsContrastTheme(system);
    const QColor red(Qt::red);
    const QColor white(Qt::white);
    return {
        .systemPairs = contrast,
        // Red on the usual grey is not 4.5:1 either, but it is the layout's look, and it is
        // the contrast themes that promise every text reads.
        .heading = contrast ? ReadableOn(system.buttonFace, red) : red,
        .captionBox = system.menuText,
        .captionText = ReadableOn(system.menuText, white),
        .helpBox = system.hotLight,
        .helpText = ReadableOn(system.hotLight, white),
    };
}

} // namespace furnelle
