#include "app/services/launcher_registration.h"

#include <filesystem>

#include <json/value.h>
#include <json/writer.h>

#include "app/wrenly_manager.h"
#include "framework/crypto/enciphered_file.h"
#include "framework/path/path_helpers.h"
#include "framework/reflection/json_text.h"
#include "framework/text/code_page.h"
#include "platform/desktop_registration.h"
#include "platform/known_folders.h"
#include "platform/process_start.h"
#include "platform/replace_file.h"

namespace app {

namespace {

constexpr const char* kRegistryImportProgram = "orbweld-reg-import";

// One piece of the template: literal text, or the value to put in its place.
enum class Slot { kText, kAppName, kUrlProtocol, kAppPath };
struct Piece {
  Slot slot;
  const char* text;
};

// The registry file's template; the line ends are part of it (a lone CR
// after some lines, CR LF after others, nothing after the last).
constexpr Piece kTemplate[] = {
    {Slot::kText, "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Classes\\"},
    {Slot::kUrlProtocol, nullptr},
    {Slot::kText, "]\r@=\""},
    {Slot::kAppName, nullptr},
    {Slot::kText, "Protocol\"\r\"URL Protocol\" = \"\"\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Classes\\"},
    {Slot::kUrlProtocol, nullptr},
    {Slot::kText, "\\DefaultIcon]\r@=\""},
    {Slot::kAppPath, nullptr},
    {Slot::kText, "\"\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Classes\\"},
    {Slot::kUrlProtocol, nullptr},
    {Slot::kText, "\\Shell]\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Classes\\"},
    {Slot::kUrlProtocol, nullptr},
    {Slot::kText, "\\Shell\\Open]\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Classes\\"},
    {Slot::kUrlProtocol, nullptr},
    {Slot::kText, "\\Shell\\Open\\Command]\r@=\"\\\""},
    {Slot::kAppPath, nullptr},
    {Slot::kText, "\\\" \\\"%1\\\"\""},
};

// A value inside the registry file's quotes: its own quotes and backslashes
// escaped, so that no value can end the quoting early.
std::string EscapeRegistryText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool HasControlCharacter(const std::string& text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

// The styled form the launcher's configuration has always been written in:
// three blanks of indentation, an object's brace on its member's line, short
// arrays on one line, and a final line end. The library keeps this writer only
// as a deprecated one; its newer builder writes another layout.
std::string StyledJson(const Json::Value& root) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
  return writer.write(root);
#pragma GCC diagnostic pop
}

void DeleteLauncherDatabases(const std::string& config_folder) {
  if (config_folder.empty()) return;
  for (const char* name : {"/vantle_launcher/test_launcher.db", "/vantle_launcher/production_launcher.db"}) {
    std::error_code ignored;
    std::filesystem::remove(config_folder + name, ignored);
  }
}

}  // namespace

UrlProtocolNames DeriveUrlProtocolNames(const std::string& launcher_path) {
  UrlProtocolNames names;
  const size_t slash = launcher_path.rfind('/');
  names.app_name = slash == std::string::npos ? launcher_path : launcher_path.substr(slash + 1);
  const size_t dot = names.app_name.rfind('.');
  if (dot != std::string::npos) names.app_name.erase(dot);
  for (char c : names.app_name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) names.url_protocol.push_back(c);
  }
  return names;
}

std::string UrlProtocolRegistryText(const std::string& app_name, const std::string& url_protocol,
                                    const std::string& launcher_path) {
  const std::string escaped_name = EscapeRegistryText(app_name);
  const std::string escaped_path = EscapeRegistryText(launcher_path);
  // One pass over the template: a value that happens to hold a placeholder's
  // text is never substituted again.
  std::string text;
  for (const Piece& piece : kTemplate) {
    switch (piece.slot) {
      case Slot::kText:
        text += piece.text;
        break;
      case Slot::kAppName:
        text += escaped_name;
        break;
      case Slot::kUrlProtocol:
        text += url_protocol;
        break;
      case Slot::kAppPath:
        text += escaped_path;
        break;
    }
  }
  return text;
}

std::string EncodeRegistryFile(const std::string& text) {
  std::u16string wide;
  framework::Utf8ToWide(text, wide);
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : wide) {
    if (unit == u'\n') bytes.append("\r\0", 2);
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

bool WriteUrlProtocol(const std::string& launcher_path) {
  // A line end in the path would add sections of its own to the import.
  if (HasControlCharacter(launcher_path)) return false;
  const UrlProtocolNames names = DeriveUrlProtocolNames(launcher_path);
  // Without a name the sections would name the classes key itself.
  if (names.url_protocol.empty()) return false;
  const std::string folder = platform::UserConfigFolder();
  if (folder.empty()) return false;
  const std::string file = framework::JoinPath(folder, names.app_name + ".reg");
  const std::string bytes = EncodeRegistryFile(UrlProtocolRegistryText(names.app_name, names.url_protocol, launcher_path));
  // Only a file written whole is imported, never an older one of that name.
  framework::CreateDirRecursive(folder);
  if (!platform::ReplaceFileContent(file, bytes)) return false;
  const std::string program = framework::JoinPath(framework::GetExeDir(), kRegistryImportProgram);
  return platform::StartDetachedProcess(program, {program, "/s", file}, "") == 0;
}

bool WriteDesktopUrlProtocol(const std::string& launcher_path) {
  const UrlProtocolNames names = DeriveUrlProtocolNames(launcher_path);
  return platform::RegisterUrlSchemeHandler(names.url_protocol, names.app_name, {launcher_path});
}

std::optional<std::string> SetDistributeIdInText(const std::string& text, const std::string& distribute_id) {
  Json::Value root;
  if (!framework::parse_json_text(text.c_str(), root) || !root.isObject()) return std::nullopt;
  try {
    if (!root.isMember("LauncherInfo") || !root["LauncherInfo"].isObject()) return std::nullopt;
    root["LauncherInfo"]["DistributeID"] = distribute_id;
    return StyledJson(root);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void WriteDistributeId(WrenlyManager& manager) {
  if (manager.distribute_id_.empty()) return;
  std::string relative = manager.launcher_cfg_path_;
  // The configured path is written with the other system's separators.
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  const std::string path = framework::JoinPath(manager.install_path_, relative);
  manager.logger_.LogE("[WrenlyManager][WriteDistributeId] path=%s distribute_id_=%s", path, manager.distribute_id_);
  if (!framework::FileExists(path) || path.empty()) {
    manager.logger_.LogE("[WrenlyManager][WriteDistributeId] cfg file not found!");
    return;
  }
  std::string text;
  if (!framework::ReadFileDeciphered(path, true, text)) return;
  const std::optional<std::string> changed = SetDistributeIdInText(text, manager.distribute_id_);
  if (!changed) return;
  if (!framework::WriteFileEnciphered(path, *changed, true)) {
    manager.logger_.LogE("[WrenlyManager][WriteDistributeId] failed! path=%s ", path);
  }
}

void OnDownloadSuccess(WrenlyManager& manager) {
  if (!WriteUrlProtocol(manager.launcher_path_)) {
    manager.logger_.LogE("[WrenlyManager][OnDownloadSuccess] write url protocol failed %s", manager.launcher_path_);
  }
  if (!WriteDesktopUrlProtocol(manager.launcher_path_)) {
    const std::string protocol = DeriveUrlProtocolNames(manager.launcher_path_).url_protocol;
    manager.logger_.LogE("[WrenlyManager][OnDownloadSuccess] desktop url protocol failed %s%s", manager.launcher_path_,
                         platform::IsUriScheme(protocol) ? "" : " (no URI scheme: " + protocol + ")");
  }
  WriteDistributeId(manager);
  DeleteLauncherDatabases(platform::UserConfigFolder());
}

}  // namespace app
