#pragma once

namespace kit {

// Makes the UI thread's font map now, so that the font library reads the
// font configuration on a thread of its own while the program starts up,
// instead of when the first window draws its first text. Call once, on the
// UI thread (a font map serves the thread that made it), early.
void PrepareFonts();

}  // namespace kit
