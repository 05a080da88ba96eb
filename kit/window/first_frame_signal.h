#pragma once

#include <functional>
#include <optional>
#include <string_view>

// Start-up measurements (bench/) time a program from its exec to the first
// frame of its first window on the display. A program started with
// ORBWELD_FIRST_FRAME_FD=<n>, where n is the write end of a pipe it
// inherited, gets one line "first frame\n" written to that pipe once its
// first frame has reached the X server; the descriptor is closed then, so
// programs it starts later do not inherit it. Without the variable nothing
// happens.
namespace kit {

inline constexpr const char* kFirstFrameFdVariable = "ORBWELD_FIRST_FRAME_FD";
inline constexpr std::string_view kFirstFrameLine = "first frame\n";

// The descriptor named by `text`: decimal digits only, above the standard
// streams (a stray value must not close standard output), at most INT_MAX.
std::optional<int> ParseFirstFrameDescriptor(const char* text);

// Writes the line to `fd` and closes it, when `fd` is a pipe; a descriptor
// of any other kind (a number reused for a file) is left alone. A reader
// that has gone away ends nothing but the write. False when nothing was
// written.
bool WriteFirstFrameLine(int fd);

// True until the line was written in this process, while the variable is set.
bool FirstFrameSignalWanted();

// Writes the line to the descriptor the variable names, the first time only.
void SignalFirstFrame();

// For the X11 windows: whether anybody waits for the first frame (the line
// above or a listener of CallWhenFirstFrameShown), so that a window makes
// sure the server has drawn its frame only then.
bool FirstFrameWanted();
// A shown window's frame has been drawn by the server: the first time, the
// line is written and the listeners are called.
void FirstFrameShown();

// For tests only: the process is as if no frame had been shown and no line
// written, and nobody listens, so that each test starts from a new process's
// state whatever ran before it.
void ResetFirstFrameForTests();

}  // namespace kit
