/*
 * Writes desktop entries for URL scheme handlers and autostart programs into the user's data and
 * configuration folders. EntryText builds the text and refuses programs that are not absolute
 * paths or cannot be escaped. WriteEntry then makes the folder and replaces the file. For a
 * scheme, SetDefaultHandler afterwards puts the entry's file name first on the MIME type's line of
 * mimeapps.list. Autostart paths are computed the same way for writing and for removal.
 */
#include "platform/desktop_registration.h"

#include <errno.h>
#include <unistd.h>

#include <optional>

#include "platform/ascii_case.h"
#include "platform/desktop_entry.h"
#include "platform/ini_file.h"
#include "platform/ini_writer.h"
#include "platform/known_folders.h"
#include "platform/make_folders.h"
#include "platform/replace_file.h"

namespace platform {

namespace {

constexpr const char* kEntryPrefix = "orbweld-";
constexpr const char* kDefaultsGroup = "Default Applications";

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The desktop's folders under the user's home are the user's alone.
constexpr mode_t kEntryFolderMode = 0700;

// Everything before the last '/': "/h/.config/autostart/x.desktop" gives "/h/.config/autostart".
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The entry's own lines; nothing when the name or the program cannot be
// written into it.
std::optional<std::string> EntryText(const std::string& name, const std::vector<std::string>& program,
                                     const char* field_code,
                                     const std::vector<std::pair<std::string, std::string>>& more) {
  // The desktops find a program without a folder in their own search path:
  // only an absolute path names the program the value means.
  if (program.empty() || program[0].empty() || program[0][0] != '/') return std::nullopt;
  const std::optional<std::string> exec = DesktopExecValue(program, field_code);
  const std::optional<std::string> escaped_name = EscapeDesktopString(name);
  // An empty name escapes to an empty string without failing, so it is checked separately.
  if (!exec || !escaped_name || name.empty()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> keys{
      {"Type", "Application"}, {"Name", *escaped_name}, {"Exec", *exec}};
  // The extra keys follow Type, Name and Exec, in the given order.
  keys.insert(keys.end(), more.begin(), more.end());
  return DesktopEntryText(keys);
}

bool WriteEntry(const std::string& path, const std::string& text) {
  // An empty path, which the path builders return on failure, is refused before any folder is
  // made.
  return !path.empty() && MakeFolders(FolderOf(path), kEntryFolderMode) && ReplaceFileContent(path, text);
}

// `entry` first, then the other entries of the line as it was.
std::string DefaultsLine(const std::string& entry, const std::string& before) {
  std::string line = entry + ";";
  size_t start = 0;
  // The <= lets the piece after the last ';' be visited even without a trailing ';'. An empty
  // before yields one empty piece and just "entry;".
  while (start <= before.size()) {
    size_t end = before.find(';', start);
    if (end == std::string::npos) end = before.size();
    const std::string other = before.substr(start, end - start);
    // Empty pieces and earlier copies of entry are dropped, so registering twice does not repeat
    // it.
    if (!other.empty() && other != entry) line += other + ";";
    start = end + 1;
  }
  return line;
}

bool SetDefaultHandler(const std::string& mime_type, const std::string& entry) {
  const std::string config = UserConfigFolder();
  // mimeapps.list sits directly in the configuration folder, so that folder is made first.
  if (config.empty() || !MakeFolders(config, kEntryFolderMode)) return false;
  const std::string list = config + "/mimeapps.list";
  // A missing key reads as "", giving a line with just the new entry.
  const std::string before = ReadProfileString(list, kDefaultsGroup, mime_type, "");
  return WriteProfileString(list, kDefaultsGroup, mime_type, DefaultsLine(entry, before));
}

std::string EncodeFileNamePart(const std::string& name) {
  constexpr const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Lowering first makes names that differ only in ASCII case map to one file; each byte of a
  // non-ASCII character is encoded separately.
  for (char c : ToAsciiLowerCase(name)) {
    if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '_' || c == '.') {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      // The high nibble comes first, then the low one: a blank becomes "%20", so "My App" becomes
      // "my%20app".
      out += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return out;
}

}  // namespace

bool IsUriScheme(std::string_view text) {
  if (text.empty() || !IsAsciiLetter(text[0])) return false;
  for (char c : text) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string UrlSchemeHandlerEntryPath(const std::string& scheme) {
  const std::string data = UserDataFolder();
  if (!IsUriScheme(scheme) || data.empty()) return {};
  // The scheme is lowered here and in the MIME type, so "HTTPS" and "https" share one entry.
  return data + "/applications/" + kEntryPrefix + ToAsciiLowerCase(scheme) + ".desktop";
}

bool RegisterUrlSchemeHandler(const std::string& scheme, const std::string& name,
                              const std::vector<std::string>& program) {
  const std::string path = UrlSchemeHandlerEntryPath(scheme);
  if (path.empty()) return false;
  const std::string mime_type = "x-scheme-handler/" + ToAsciiLowerCase(scheme);
  const std::optional<std::string> text =
      EntryText(name, program, "%u", {{"NoDisplay", "true"}, {"MimeType", mime_type + ";"}});
  if (!text || !WriteEntry(path, *text)) return false;
  // The list names the entry by its file name only, the part after the last '/'.
  return SetDefaultHandler(mime_type, path.substr(path.rfind('/') + 1));
}

std::string AutostartEntryPath(const std::string& name) {
  const std::string config = UserConfigFolder();
  if (name.empty() || config.empty()) return {};
  return config + "/autostart/" + kEntryPrefix + EncodeFileNamePart(name) + ".desktop";
}

bool WriteAutostartEntry(const std::string& name, const std::vector<std::string>& program) {
  const std::optional<std::string> text = EntryText(name, program, "", {});
  return text && WriteEntry(AutostartEntryPath(name), *text);
}

bool RemoveAutostartEntry(const std::string& name) {
  const std::string path = AutostartEntryPath(name);
  // An entry that is already missing counts as removed.
  return !path.empty() && (unlink(path.c_str()) == 0 || errno == ENOENT);
}

}  // namespace platform
