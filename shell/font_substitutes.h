#pragma once

namespace furnelle {

// The window's layout names the fonts of the platform it was designed on. Where they are
// missing or only bitmap fonts, this maps each to an outline look-alike of about the same
// metrics, so every text still fits its box. Call once, after the QApplication exists.
void InstallFontSubstitutes();

} // namespace furnelle
