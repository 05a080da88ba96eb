/*
 * Prepares the install script's text for the engine. It escapes names as JSON string content,
 * normalizes line ends and fills the four placeholders in a single pass. For launcher packages it
 * also strips the game-install-path registry entries. The caller normalizes, substitutes and then
 * drops entries, in that order, so the dropping step parses a script whose names are already
 * escaped.
 */
#include "app/stages/install_script_text.h"

#include <utility>

#include <json/value.h>

#include "framework/reflection/json_text.h"
#include "framework/text/format.h"

namespace app {

namespace {

void ReplaceAll(std::string& text, std::string_view token, std::string_view value) {
  // The next search starts after the inserted value, so a value holding the token is not expanded
  // again. With an empty value it resumes at the same place, so "a.exe.exe" becomes "a".
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

std::string WithoutExeExtension(std::string name) {
  ReplaceAll(name, ".exe", "");
  return name;
}

bool IsGameInstallPathEntry(const Json::Value& entry) {
  if (!entry.isObject()) return false;
  const Json::Value& key = entry["reg_key"];
  return key.isString() && key.asString() == "GameInstallPath";
}

}  // namespace

std::string JsonStringContent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += framework::FormatText("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string ReadInstallScriptText(std::string_view file_bytes) {
  std::string text;
  text.reserve(file_bytes.size());
  size_t start = 0;
  while (start < file_bytes.size()) {
    size_t end = file_bytes.find('\n', start);
    const bool has_end = end != std::string_view::npos;
    if (!has_end) end = file_bytes.size();
    std::string_view line = file_bytes.substr(start, end - start);
    // Only a carriage return directly before a line feed is dropped, so "a\r\nb" becomes "a\nb",
    // and a last line without a line feed gets none added.
    if (has_end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    text.append(line);
    if (has_end) text += '\n';
    start = end + 1;
  }
  return text;
}

std::string SubstituteInstallScript(const std::string& script, const InstallScriptValues& values) {
  // For launcher name "game.exe" outside a launcher package this is launcher\game.exe, which
  // JsonStringContent turns into launcher\\game.exe in the script.
  const std::string exe_path = values.is_launcher ? values.launcher_name : "launcher\\" + values.launcher_name;
  const std::pair<std::string_view, std::string> tokens[] = {
      {"%exe_path%", JsonStringContent(exe_path)},
      {"%app_name%", JsonStringContent(values.product)},
      {"%exe_name%", JsonStringContent(WithoutExeExtension(values.launcher_name))},
      {"%company%", JsonStringContent(values.company)},
  };
  // One pass over the script: a value put in is never searched for tokens
  // again, so a name holding "%company%" stays that name.
  std::string text;
  text.reserve(script.size());
  size_t at = 0;
  while (at < script.size()) {
    bool replaced = false;
    // Tokens are tried only at a percent sign, and the first full match wins. Any other percent
    // sign, as in "%other%", is copied one byte at a time.
    if (script[at] == '%') {
      for (const auto& [token, value] : tokens) {
        if (script.compare(at, token.size(), token) == 0) {
          text += value;
          at += token.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) text += script[at++];
  }
  return text;
}

std::string DropGameInstallPathEntries(const std::string& script) {
  try {
    Json::Value root;
    if (!framework::parse_json_text(script.c_str(), root) || !root.isObject()) return script;
    Json::Value& content = root["script_content"];
    if (!content.isObject()) return script;
    Json::Value& reg = content["reg"];
    // A missing, non-array or empty list leaves nothing to drop.
    if (!reg.isArray() || reg.empty()) return script;
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& entry : reg) {
      if (!IsGameInstallPathEntry(entry)) kept.append(entry);
    }
    // Entries that are not objects are kept. When nothing was dropped, the original text is
    // returned, so the script is re-serialized only when an entry actually leaves.
    if (kept.size() == reg.size()) return script;
    reg = std::move(kept);
    return framework::write_compact_json(root);
  } catch (...) {
    // A script the JSON library cannot take goes to the engine as it is.
    return script;
  }
}

}  // namespace app
