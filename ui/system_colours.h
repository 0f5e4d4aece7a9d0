#pragma once

#include <QColor>

namespace furnelle {

// The system's colour for hot-tracked items and hyperlinks, which Qt's palette has no role for.
QColor HotLightColour();

} // namespace furnelle
