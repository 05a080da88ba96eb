#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The install script as the engine receives it in the session block (the
// program has already put in the product's names, see "install_script.dat").
// A JSON object (comments allowed):
//   { "script_content": {
//       "reg":  [ { "reg_path": "SOFTWARE\\Maker\\Game",   key below the current user
//                   "reg_key": "InstallPath",               value name
//                   "reg_value": "{install_dir}" }, ... ],  text, or a number 0..4294967295
//       "exec": [ "launcher.exe", ... ] } }                 files given execute bits
// In a text value "{install_dir}" stands for the install folder. "exec" paths
// are relative to the install folder, with '\' or '/' between components. An
// empty script does nothing; anything else not of this form is refused whole.
namespace engine {

struct RegistryEntry {
  std::string key_path;
  std::string name;
  bool is_integer = false;
  std::string text;
  uint32_t integer = 0;
};

struct InstallScript {
  std::vector<RegistryEntry> registry;
  std::vector<std::string> executables;  // safe relative paths
};

// False (with the reason in `why`) when the script is not of the form above.
// A string rather than a view: the JSON reader may look at the byte after the
// text (see ReadRepositoryAnswer).
bool ParseInstallScript(const std::string& text, InstallScript& script, std::string& why);

// `value` with every "{install_dir}" replaced by `install_dir`.
std::string ExpandInstallDir(const std::string& value, const std::string& install_dir);

}  // namespace engine
