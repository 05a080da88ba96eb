#pragma once

#include <string>

// What the program asks of the display, without X11's types: the layers
// above the kit include this header, never x11_display.h (scripts/check-sources
// refuses X11 headers outside kit/ and platform/). Implemented in
// x11_display.cpp.
namespace kit {

// Forces the headless mode (no X connection: windows exist in the message
// layer and paint into images only). For silent runs and tests; call it
// before the first window is created.
void SetHeadless(bool headless);
// True when forced, or when no display could be opened (DISPLAY unset or
// empty, the server refused, or it did not answer within kDisplayAnswerLimit).
bool IsHeadless();
// The display's scale in percent from its Xft.dpi resource; 100 without one
// and in the headless mode.
int SystemScale();

// Finds a top-level window of any program on the display by its caption,
// shows it and brings it to the front, through a connection of its own (as a
// second instance of the program does). False when there is no display or
// no such window.
bool RaiseWindowWithCaption(const std::string& caption);

}  // namespace kit
