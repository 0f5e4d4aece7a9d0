/*
 * Measures the contrast of two colours by their luminance and replaces a text colour that falls
 * short of kReadable. ReadableOn jumps straight to black or white, while ShadedToRead moves
 * towards the better of them in small steps.
 */
#include "readable_colour.h"

#include <algorithm>
#include <cmath>

namespace furnelle {

namespace {

// Undoes the sRGB curve of a channel from 0 to 1, since the weights in Luminance apply to linear
// light.
double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double Luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double first = Luminance(a);
    const double second = Luminance(b);
    // Putting the lighter one on top makes the order of arguments irrelevant; white with black
    // gives 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

namespace {
constexpr double kReadable = 4.5;
} // namespace

QColor ReadableOn(const QColor &background, const QColor &wanted)
{
    if (ContrastRatio(background, wanted) >= kReadable)
        return wanted;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}

QColor ShadedToRead(const QColor &background, const QColor &wanted)
{
    if (ContrastRatio(background, wanted) >= kReadable)
        return wanted;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor towards =
        ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
    const QColor from = wanted.toRgb();
    constexpr int kSteps = 64;
    // The first step that reads wins, so the least shading is used: 255 towards 0 gives 252 at
    // step 1.
    for (int step = 1; step < kSteps; ++step) {
        const auto mix = [step](int a, int b) {
            return a + (b - a) * step / kSteps;
        };
        const QColor shaded(mix(from.red(), towards.red()), mix(from.green(), towards.green()),
                            mix(from.blue(), towards.blue()));
        if (ContrastRatio(background, shaded) >= kReadable)
            return shaded;
    }
    return towards;
}

} // namespace furnelle
