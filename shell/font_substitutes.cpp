#include "font_substitutes.h"

#include <QFont>
#include <QStringList>

namespace furnelle {

void InstallFontSubstitutes()
{
    // Qt only falls back to these when the named font itself is not installed.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Comic Sans MS"),
                               {QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")});
    // The layout asks for it at its own weight, black; Inter has that weight, the others only
    // bold.
    QFont::insertSubstitutions(QStringLiteral("Arial Black"),
                               {QStringLiteral("Inter"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("DejaVu Sans")});
}

} // namespace furnelle
