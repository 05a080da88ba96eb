#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Desktop entries: the "[Desktop Entry]" files from which Linux desktops
// learn what a program handles (links, file types) and what starts with the
// session. The file is UTF-8; its values are escaped in two stages, which
// readers undo in the reverse order: the value escapes of every string
// ("\\", "\n", "\s", ...) and, inside them, the quoting of the Exec line.
namespace platform {

// One argument of an Exec line before the value escapes: as it stands when
// it holds none of the characters the format reserves (blanks, quotes,
// backslash, "$", "`", shell punctuation), else in double quotes with '"',
// '`', '$' and '\' escaped by a backslash; '%' is doubled in either case,
// since a single one starts a field code. The empty argument is "".
std::string QuoteExecArgument(const std::string& argument);

// The Exec value as the file holds it: the quoted arguments joined by
// blanks, then `field_code` ("%u" for a link) when not empty, all with the
// value escapes. Nothing when there is no program, or an argument holds a
// control character (a reader would end the line or the argument there) or
// is not UTF-8 (readers refuse the whole file).
std::optional<std::string> DesktopExecValue(const std::vector<std::string>& arguments, const std::string& field_code);

// A string value as the file holds it: backslash, tab, line feed and
// carriage return escaped, a leading blank written as "\s" (readers trim
// blanks after '='). Nothing for other control characters or text that is
// not UTF-8.
std::optional<std::string> EscapeDesktopString(const std::string& text);

// The file's text: the group "[Desktop Entry]" with one "key=value" line per
// pair, in order; the values are written as given (escaped beforehand).
std::string DesktopEntryText(const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace platform
