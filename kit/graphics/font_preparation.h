#pragma once

namespace kit {

// Gets the fonts ready while the program starts up instead of when the first
// window draws its first text: the UI thread's font map is made now, so that
// the font library reads the font configuration on a thread of its own, and
// another thread opens the regular and bold faces of the default family
// (FontSpec), which the drawing of every thread then finds open. Call once,
// on the UI thread (a font map serves the thread that made it), early; the
// opening thread is waited for at exit.
void PrepareFonts();

}  // namespace kit
