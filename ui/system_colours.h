#pragma once

#include <QColor>

namespace furnelle {

// The system's colours that the window's layout names, as the platform reports them now.
// Qt's palette has roles for the window and button pairs, but none for menu text or for
// hot-tracked items.
struct SystemColours {
    QColor window;     // the background of edit boxes and lists
    QColor windowText; // the text on it, and of labels
    QColor buttonFace; // buttons and panels
    QColor buttonText;
    QColor menuText;
    QColor hotLight; // hot-tracked items and hyperlinks
    // The user has asked for high contrast (Windows' own switch for its contrast themes).
    bool highContrast = false;
};

SystemColours CurrentSystemColours();

} // namespace furnelle
