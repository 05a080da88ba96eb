#pragma once

#include <string>
#include <string_view>

namespace app {

// The install script handed to the engine: the shipped "install_script.dat"
// with the product's names put in. The names come from the configuration and
// from the repository, so each is written as the content of a JSON string:
// a quote or a backslash in a name cannot end its string or add entries.

struct InstallScriptValues {
  std::string company;        // "%company%"
  std::string product;        // "%app_name%"
  std::string launcher_name;  // the launcher's file name, already checked
  bool is_launcher = false;   // a launcher package: the launcher sits in the install folder itself
};

// The text as the content of a JSON string (quote, backslash and control
// characters escaped; other bytes, UTF-8 included, kept).
std::string JsonStringContent(std::string_view text);

// The script file's text: its lines with a carriage return before a line end
// dropped, and the line ends kept, so a "//" comment ends with its line.
std::string ReadInstallScriptText(std::string_view file_bytes);

// Puts the values in for "%exe_path%", "%app_name%", "%exe_name%" and
// "%company%", in one pass over the script. The exe path is "launcher\" and the launcher
// name, or the name alone for a launcher package; the exe name is the
// launcher name without any ".exe".
std::string SubstituteInstallScript(const std::string& script, const InstallScriptValues& values);

// A launcher package leaves the game's install path to the launcher: the
// entries of "script_content"/"reg" whose "reg_key" is "GameInstallPath" are
// dropped. When any is, the result is the whole script as compact JSON
// (members in key order, a line end at the end); otherwise, and for a script
// that is not such JSON, the text stays as it is.
std::string DropGameInstallPathEntries(const std::string& script);

}  // namespace app
