#pragma once

#include <optional>
#include <string>

namespace app {

class WrenlyManager;

// After the download the game's launcher is registered: it becomes the
// handler of a URL protocol (a registry file imported by our registry
// editor, "orbweld-reg-import" beside the program, and the desktop's own
// registration, which is what opens links on Linux), the configured
// distribution id is written into its enciphered configuration, and its two
// cached databases are deleted. No step can fail the installation: failures
// are logged. UI thread only.

// The three steps in order.
void OnDownloadSuccess(WrenlyManager& manager);

// Writes the registry file for the launcher at `launcher_path` into the
// user's configuration folder and starts its import without waiting. False
// when nothing could be imported: a path with a control character, a name
// without a letter or digit, a file that could not be written whole, or an
// import that did not start.
bool WriteUrlProtocol(const std::string& launcher_path);

// Makes the launcher at `launcher_path` the desktop's handler of links of its
// URL protocol (the registry file's protocol, in lower case; the link takes
// the place of the registry command's "%1"). False when the protocol is no
// URI scheme (it must start with a letter), the path cannot be written into
// a desktop entry (not absolute, a control character, not UTF-8), or a file
// could not be written.
bool WriteDesktopUrlProtocol(const std::string& launcher_path);

// Sets "LauncherInfo"."DistributeID" in the launcher's configuration file to
// the manager's distribution id; every other member stays as it was read.
void WriteDistributeId(WrenlyManager& manager);

// The launcher configuration's plain text with "LauncherInfo"."DistributeID"
// set, in the styled form (three blanks of indentation); nothing when the text
// is no JSON object with an object "LauncherInfo".
std::optional<std::string> SetDistributeIdInText(const std::string& text, const std::string& distribute_id);

// The names derived from a launcher path for its URL protocol.
struct UrlProtocolNames {
  std::string app_name;      // file name without its last extension
  std::string url_protocol;  // app_name with letters and digits only
};
UrlProtocolNames DeriveUrlProtocolNames(const std::string& launcher_path);

// The registry file's text (UTF-8, its line ends as written) for the names
// and the launcher path; quotes and backslashes in the values are escaped.
std::string UrlProtocolRegistryText(const std::string& app_name, const std::string& url_protocol,
                                    const std::string& launcher_path);

// The file's bytes: UTF-16LE with a byte-order mark, every LF written as
// CR LF (so the text's CR LF becomes CR CR LF and a lone CR stays).
std::string EncodeRegistryFile(const std::string& text);

}  // namespace app
