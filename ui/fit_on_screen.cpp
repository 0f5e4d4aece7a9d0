/*
 * Plain rectangle arithmetic, with no window or screen touched, that places a framed window and
 * sizes its client area.
 */
#include "fit_on_screen.h"

#include <algorithm>

namespace furnelle {

QPoint FitOnScreen(const QRect &frame, const QRect &available)
{
    const auto fit = [](int at, int length, int first, int end) {
        // Clamping to first comes last, so an oversized frame keeps its left or top edge on
        // screen.
        return std::max(std::min(at, end - length), first);
    };
    return {fit(frame.x(), frame.width(), available.left(), available.right() + 1),
            fit(frame.y(), frame.height(), available.top(), available.bottom() + 1)};
}

QSize ClientSizeOnScreen(const QSize &content, const QMargins &frame, const QSize &available,
                         int scrollBar)
{
    const int width = available.width() - frame.left() - frame.right();
    const int height = available.height() - frame.top() - frame.bottom();
    bool vertical = content.height() > height;
    const bool horizontal = content.width() + (vertical ? scrollBar : 0) > width;
    // The horizontal bar takes height: content 100 by 95 in 90 by 100, with bars of 10, needs
    // both.
    vertical = vertical || (horizontal && content.height() + scrollBar > height);
    return {std::min(content.width() + (vertical ? scrollBar : 0), width),
            std::min(content.height() + (horizontal ? scrollBar : 0), height)};
}

} // namespace furnelle
