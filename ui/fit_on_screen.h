#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace furnelle {

// Where a window whose frame is at frame goes on a screen whose free area is available: where it
// is, if the whole frame fits there; otherwise moved just far enough up and left to fit, or to
// the area's top-left corner where the frame is larger than the area.
QPoint FitOnScreen(const QRect &frame, const QRect &available);

// The client size of a window whose content is of size content, framed by frame, on a screen
// whose free area is available: its own where the whole frame fits; otherwise as much as
// fits, with room for the scroll bars (scrollBar wide) that the content then needs.
QSize ClientSizeOnScreen(const QSize &content, const QMargins &frame, const QSize &available,
                         int scrollBar);

} // namespace furnelle
