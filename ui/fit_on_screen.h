#pragma once

#include <QPoint>
#include <QRect>

namespace furnelle {

// Where a window whose frame is at frame goes on a screen whose free area is available: where it
// is, if the whole frame fits there; otherwise moved just far enough up and left to fit, or to
// the area's top-left corner where the frame is larger than the area.
QPoint FitOnScreen(const QRect &frame, const QRect &available);

} // namespace furnelle
