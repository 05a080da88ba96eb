#pragma once

#include <string_view>

#include "kit/window/window_messages.h"

namespace kit {

enum MessageBoxButtons { kMbOk = 0x0, kMbOkCancel = 0x1, kMbYesNo = 0x4 };
enum MessageBoxResult { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Shows `text` with its caption and buttons over `owner` (may be null) and
// waits for an answer in a modal message loop of its own; closing the box
// answers Cancel (OK for a lone OK button, No for Yes/No), and so does
// Escape; Return answers with the first button, or with the button Tab
// gave the focus (Space too). In the headless
// mode it never waits: the text is written to the debug output and the
// first button's answer is returned. A quit request that arrives while the
// box waits closes it with the same default and is passed on to the outer loop.
// The buttons read the language table's TXT_OK, TXT_CANCEL, TXT_YES and
// TXT_NO, in English where the table has none.
int MessageBox(WindowHandle owner, std::string_view text, std::string_view caption, int buttons);

}  // namespace kit
