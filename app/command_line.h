#pragma once

#include <string>
#include <vector>

namespace app {

// The switches the downloader takes from its command line:
//   "/S", "/Silent"          run without a window
//   "/SkipSelDir"            take the install folder without asking
//   "/D=" or "/Dst=" folder  the install folder ("/D=" is tried first)
//   "/StartAfterInstall=false"  a silent run does not start the launcher
// Flags match whole arguments; a value option matches the first argument that
// contains its key anywhere. Arguments are compared and handed out as UTF-8:
// one that is valid UTF-8 is taken as it stands in every locale, any other is
// read in the locale's character set, where a byte it cannot represent
// becomes U+FFFD (a folder holding one is refused by the folder stage). Argument 0 (the program) is never
// looked at. Meant for the UI thread.

// `argument` in UTF-8 as the queries take it (see above); for the log lines
// that list the arguments.
std::string ArgumentText(const std::string& argument);

// Saves the argument vector; main does this first. Tests may inject their own.
void SetCommandLineArguments(int argc, char** argv);
void SetCommandLineArguments(std::vector<std::string> arguments);

// Whether some argument equals `key` exactly (case-sensitive); false for an
// empty key.
bool HasCmdArg(const std::string& key);

// The first argument that contains `key`, as UTF-8.
bool FindCmdArg(const std::string& key, std::string& argument);

// What follows the key in the first argument that contains it. An empty key,
// no such argument or nothing after the key give false, and `value` is left
// as it was. Later arguments are not tried.
bool GetCmdArgValue(const std::string& key, std::string& value);

// As GetCmdArgValue, with the value in the form the program's wide texts take
// (anything not convertible replaced by U+FFFD).
bool GetCmdArgValueW(const std::string& key, std::string& value);

// "/S" or "/Silent"; decided on the first call and kept.
bool IsSilentInstall();

// "/SkipSelDir".
bool IsSkipSelDir();

// The folder of "/D=", else of "/Dst=", else the empty text.
std::string GetCmdInstallDir();

// Whether "/StartAfterInstall=" was given with exactly `text`.
bool CmdArgValueEquals(const std::string& text);

// False only for "/StartAfterInstall=false" (exactly so; "False" or "0" do
// not count).
bool IsStartAfterInstall();

}  // namespace app
