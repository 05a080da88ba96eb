/*
 * Turns install-script JSON into an InstallScript. ParseInstallScript resets the output, takes
 * blank text as an empty script, and otherwise runs Parse, which reads with comments allowed and
 * trailing text refused, then hands "script_content" to ReadContent for the "reg" and "exec"
 * lists. Any refusal or caught exception leaves the script empty with a reason in why.
 * ExpandInstallDir is a separate text substitution for registry values.
 */
#include "engine/install_script.h"

#include <json/json.h>

#include <limits>
#include <memory>

#include "engine/file_list.h"

namespace engine {
namespace {

constexpr std::string_view kInstallDirToken = "{install_dir}";

// The name is read before the value and path checks so that their messages can name the entry.
bool ReadRegistryEntry(const Json::Value& element, RegistryEntry& entry, std::string& why) {
  if (!element.isObject() || !element["reg_path"].isString() || !element["reg_key"].isString()) {
    why = "registry entry without text reg_path and reg_key";
    return false;
  }
  entry.key_path = element["reg_path"].asString();
  entry.name = element["reg_key"].asString();
  const Json::Value& value = element["reg_value"];
  if (value.isString()) {
    entry.text = value.asString();
  } else if (value.isIntegral() && !value.isBool() && value.isUInt64() &&
             value.asUInt64() <= std::numeric_limits<uint32_t>::max()) {
    entry.is_integer = true;
    entry.integer = static_cast<uint32_t>(value.asUInt64());
  } else {
    why = "registry entry " + entry.name + " has no text or 32-bit unsigned reg_value";
    return false;
  }
  if (entry.key_path.empty()) {
    why = "registry entry " + entry.name + " has an empty reg_path";
    return false;
  }
  return true;
}

bool ReadContent(const Json::Value& content, InstallScript& script, std::string& why) {
  const Json::Value& reg = content["reg"];
  const Json::Value& exec = content["exec"];
  // An absent "reg" or "exec" reads as null and iterates as no elements, so either list may be
  // left out.
  if (!(reg.isNull() || reg.isArray()) || !(exec.isNull() || exec.isArray())) {
    why = "reg or exec is not an array";
    return false;
  }
  for (const Json::Value& element : reg) {
    RegistryEntry entry;
    // The first bad entry stops the read; entries pushed before it are dropped by
    // ParseInstallScript.
    if (!ReadRegistryEntry(element, entry, why)) return false;
    script.registry.push_back(std::move(entry));
  }
  for (const Json::Value& element : exec) {
    std::string path;
    // Backslashes become '/', so "bin\\game" is stored as "bin/game".
    if (!element.isString() || !NormalizeRelativePath(element.asString(), path)) {
      why = "exec entry is not a safe relative path";
      return false;
    }
    script.executables.push_back(std::move(path));
  }
  return true;
}

bool Parse(const std::string& text, InstallScript& script, std::string& why) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  // Text after the top-level object makes the parse fail instead of being ignored.
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
    why = "install script is not JSON: " + errors;
    return false;
  }
  if (!root.isObject() || !root["script_content"].isObject()) {
    why = "install script has no script_content object";
    return false;
  }
  return ReadContent(root["script_content"], script, why);
}

}  // namespace

bool ParseInstallScript(const std::string& text, InstallScript& script, std::string& why) {
  // Reset first so that a reused script never keeps entries from an earlier parse.
  script = InstallScript();
  // Whitespace-only text counts as success with nothing to do.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return true;
  try {
    if (Parse(text, script, why)) return true;
  } catch (const std::exception& e) {
    why = std::string("install script unreadable: ") + e.what();
  }
  // Clears entries read before a failure, so the caller sees all or nothing.
  script = InstallScript();
  return false;
}

std::string ExpandInstallDir(const std::string& value, const std::string& install_dir) {
  std::string out;
  size_t start = 0;
  // The token is searched in `value`, not in `out`, so an install folder that itself contains
  // "{install_dir}" is not expanded again; "{install_dir}/bin" with "/opt/g" gives "/opt/g/bin".
  for (size_t at = value.find(kInstallDirToken); at != std::string::npos; at = value.find(kInstallDirToken, start)) {
    out.append(value, start, at - start);
    out += install_dir;
    start = at + kInstallDirToken.size();
  }
  out.append(value, start, std::string::npos);
  return out;
}

}  // namespace engine
