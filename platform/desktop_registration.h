#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the registry's link-protocol classes and start-with-the-session
// values mean to a Linux desktop, for the current user: desktop entries
// (desktop_entry.h) in the folders the desktops read, named "orbweld-..." so
// that they never take the name of another program's entry. Every file is
// written whole through ReplaceFileContent; missing folders are made private
// (0700), as the base-directory rules ask.
namespace platform {

// True for a URI scheme: an ASCII letter, then letters, digits, '+', '-'
// or '.'. Nothing else may become part of a file name or a MIME type here.
bool IsUriScheme(std::string_view text);

// "$XDG_DATA_HOME/applications/orbweld-<scheme>.desktop", the scheme in lower
// case (links name it in any case, desktops look it up in lower case); empty
// for no URI scheme or no data folder.
std::string UrlSchemeHandlerEntryPath(const std::string& scheme);

// Makes `program` (an absolute path, then its arguments; the link is added
// last) the user's handler of links of `scheme`: an entry without a menu item
// for the MIME type "x-scheme-handler/<scheme>", named `name`, and that entry
// first on the type's line of "[Default Applications]" in
// "$XDG_CONFIG_HOME/mimeapps.list" (the handlers it named before follow it;
// every other line of the file stays). False when the scheme, the name or
// the program cannot be written (see DesktopExecValue) or a file could not be
// written; the list is changed only after the entry exists.
bool RegisterUrlSchemeHandler(const std::string& scheme, const std::string& name,
                              const std::vector<std::string>& program);

// "$XDG_CONFIG_HOME/autostart/orbweld-<name>.desktop", the name in lower case
// (the values' names compare without case) with every byte but letters,
// digits, '-', '_' and '.' written as "%XX"; empty for an empty name or no
// configuration folder.
std::string AutostartEntryPath(const std::string& name);

// The autostart entry `name` that starts `program` (an absolute path, then
// its arguments) when the user's session starts. False when it cannot be
// written, as for RegisterUrlSchemeHandler.
bool WriteAutostartEntry(const std::string& name, const std::vector<std::string>& program);

// Removes the autostart entry `name`. True when there is none afterwards.
bool RemoveAutostartEntry(const std::string& name);

}  // namespace platform
