#pragma once

#include <string>
#include <vector>

namespace app {

// Splits the arguments of a command line as the Windows C runtime does for a
// program's argument vector: blanks and tabs separate arguments outside
// double quotes; a double quote opens or closes a quoted part, and inside one
// a doubled quote stands for one quote; 2n backslashes before a quote give n
// backslashes and the quote keeps its meaning, 2n+1 give n backslashes and a
// literal quote; backslashes before anything else stay as they are. A pair of
// quotes with nothing between them is an empty argument. The text holds
// arguments only (no program name).
std::vector<std::string> SplitWindowsArguments(const std::string& text);

// Splits a whole command line, program first, as the runtime does: the
// program runs to the first blank or tab outside double quotes, its quotes
// are dropped and its backslashes are plain characters (a folder may end in
// one); the rest is split by SplitWindowsArguments. Leading blanks are
// skipped. Empty for a text of blanks.
std::vector<std::string> SplitWindowsCommandLine(const std::string& text);

}  // namespace app
