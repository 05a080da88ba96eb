#pragma once

namespace kit {

// Gets the fonts ready while the program starts up instead of when the first
// window draws its first text: a thread of its own reads the font
// configuration, then opens the regular and bold faces of the default family
// (FontSpec), which the drawing of every thread then finds open. Call once,
// early; the thread is waited for at exit.
void PrepareFonts();

// Returns once the font configuration PrepareFonts reads has been read (at
// once without PrepareFonts). Text waits here before its first use of the
// font library, which would otherwise read the configuration a second time
// beside the first.
void WaitForFontConfiguration();

}  // namespace kit
