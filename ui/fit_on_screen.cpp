#include "fit_on_screen.h"

#include <algorithm>

namespace furnelle {

QPoint FitOnScreen(const QRect &frame, const QRect &available)
{
    const auto fit = [](int at, int length, int first, int end) {
        return std::max(std::min(at, end - length), first);
    };
    return {fit(frame.x(), frame.width(), available.left(), available.right() + 1),
            fit(frame.y(), frame.height(), available.top(), available.bottom() + 1)};
}

} // namespace furnelle
