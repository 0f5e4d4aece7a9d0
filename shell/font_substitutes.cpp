#include "font_substitutes.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace furnelle {

void InstallFontSubstitutes()
{
    // Qt only falls back to these when the named font itself is not installed, or, as below,
    // is a bitmap font. Microsoft Sans Serif is Windows' outline font of MS Sans Serif's design;
    // Tahoma, its successor in Windows' dialogs, is among Wine's own fonts and stays crisp where
    // Wine draws text unsmoothed, as it does unless told otherwise.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"),
                               {QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")});
    // The layout asks for it at its own weight, black; Inter has that weight, the others only
    // bold.
    QFont::insertSubstitutions(QStringLiteral("Arial Black"),
                               {QStringLiteral("Inter"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("DejaVu Sans")});

    // Windows' "MS Sans Serif", like Wine's, is a bitmap font of 8 points and up. Qt lists each
    // size by its cell height (13 pixels at 8 points) but asks GDI for that as the letters'
    // height, and so draws every text the layout sets in it at 10 points, too wide for the
    // caption boxes. Outline faces draw each text at the height the layout gives it, on every
    // platform alike; the layout's style sheet takes the strategy from the application font.
    QFont outlines = QApplication::font();
    outlines.setStyleStrategy(QFont::ForceOutline);
    QApplication::setFont(outlines);
}

} // namespace furnelle
