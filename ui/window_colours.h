#pragma once

#include "system_colours.h"

#include <QColor>

namespace furnelle {

// The colours the window draws with, from the system's. The layout names a few fixed colours
// beside system ones: red headings on the button face, white captions on the menu text colour,
// white help on the hot-tracking colour. Each fixed colour stays where it reads (4.5:1) on its
// system partner. Where it does not, the white texts turn black, and the red is shaded darker
// or lighter just enough to read. In a contrast theme every control is drawn in the system's
// own pairs, which the theme makes readable.
struct WindowColours {
    // Draw the controls in the system's colours with the classic style. A visual style draws
    // buttons and boxes in the light colours it was made with, which the light text of a dark
    // contrast theme cannot be read on (so under Wine, whose Light theme stays on when the
    // colours change).
    bool systemPairs = false;
    QColor heading;    // Label1 to Label3, Button2
    QColor captionBox; // Edit2 to Edit5
    QColor captionText;
    QColor helpBox; // ListBox1
    QColor helpText;
};

// A contrast theme: Windows' high-contrast switch, or text lighter than the window it is on,
// which every dark contrast theme has and no light scheme.
bool IsContrastTheme(const SystemColours &system);

WindowColours ColoursFor(const SystemColours &system);

} // namespace furnelle
