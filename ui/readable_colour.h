#pragma once

#include <QColor>

namespace furnelle {

// How light a colour looks, from 0 (black) to 1 (white): the relative luminance of WCAG 2.
double Luminance(const QColor &colour);

// How far apart two colours are in lightness as readers see it: the contrast ratio of WCAG 2,
// from 1 (the same lightness) to 21 (black and white).
double ContrastRatio(const QColor &a, const QColor &b);

// The text colour wanted on this background where it reads, with a contrast of 4.5:1 or more;
// otherwise black or white, whichever reads better (one of them always reaches 4.5:1).
QColor ReadableOn(const QColor &background, const QColor &wanted);

// The colour wanted where it reads on this background; otherwise the same colour mixed with
// black or white, whichever reads better, just far enough to read: a red heading stays red.
QColor ShadedToRead(const QColor &background, const QColor &wanted);

} // namespace furnelle
