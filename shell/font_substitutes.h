#pragma once

namespace furnelle {

// The window's layout names the fonts of the platform it was designed on. Where they are
// missing, this maps each to a free look-alike of about the same metrics, so every text still
// fits its box. Call once, after the QApplication exists.
void InstallFontSubstitutes();

} // namespace furnelle
