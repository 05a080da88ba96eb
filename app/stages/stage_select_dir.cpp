/*
 * Lets the player choose the install folder and checks it before the download starts. Init takes
 * the folder from the command line or from the last recorded choice, and run() picks a default
 * when there is none. Every change, whether typed, browsed or revalidated, goes through
 * ValidatePath, which checks the path's form, permissions and free space and shows the disk
 * figures. NormalizePath derives install_path by appending the game's folder and, for a launcher,
 * a "launcher" folder. DoSureDir creates install_path when needed, records it and posts stage
 * success. selected_path, install_path and message are the state these calls share.
 */
#include "app/stages/stage_select_dir.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/command_line.h"
#include "app/language_file.h"
#include "app/services/repo_messages.h"
#include "app/stage_messages.h"
#include "app/stages/folder_chooser.h"
#include "app/ui/format_size.h"
#include "app/ui/main_window.h"
#include "app/wrenly_manager.h"
#include "framework/bus/comm_center.h"
#include "framework/log/logger.h"
#include "framework/path/path_helpers.h"
#include "framework/text/format.h"
#include "framework/text/text_units.h"
#include "kit/language/language_table.h"
#include "platform/ascii_case.h"
#include "platform/folder_access.h"
#include "platform/home_folder.h"
#include "platform/mount_points.h"
#include "platform/trash_folders.h"

namespace app {

namespace {

const framework::Logger g_stage_log("StageBaseLog");

// Both limits count UTF-16 units: the chosen path is checked against 200, and install_path, which
// also holds the appended folders, against 260.
constexpr size_t kMaxSelectedUnits = 200;
constexpr size_t kMaxInstallUnits = 260;
constexpr size_t kTextBufferUnits = 260;  // language templates are filled into this buffer
constexpr uint32_t kDefaultMinNeedKilobytes = 2097152;
constexpr double kBytesPerGigabyte = 1073741824.0;
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";
constexpr const char* kIllegalCharactersMessage = "invalid path:Contains illegal characters(:<>\"|?*)";

// The process-wide flag that keeps a second chooser from opening while one
// is shown.
bool g_browsing = false;

// Upper-cases byte by byte; it is used only to find the recycle-bin folder name regardless of
// case.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Removes every trailing slash, so "/data//" becomes "/data" and "/" becomes empty.
std::string TrimSlashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Also true for an empty string, because all_of over nothing holds; both callers check for
// emptiness first.
bool OnlySlashes(const std::string& path) {
  return std::all_of(path.begin(), path.end(), [](char c) { return c == '/'; });
}

// A language text filled with already formatted values; the text is never a
// printf format, and the result is cut to the text buffer.
template <typename... Args>
std::string FillTemplate(const std::string& id, const Args&... values) {
  return framework::FormatBoundedUtf16(kTextBufferUnits, GetLangText(id), values...).text;
}

// Default last path when none is recorded: "<home>/Games", or empty when the home folder is
// unknown.
std::string HomeGamesFolder() {
  const std::string home = platform::HomeFolder();
  return home.empty() ? std::string() : framework::JoinPath(home, "Games");
}

}  // namespace

// Builds the stderr text for a run that cannot show its window. It says whether DISPLAY is unset
// or empty or no display answered, and adds the exit status and the log line.
std::string NoDisplayMessage(const std::string& log_line) {
  const char* display = std::getenv("DISPLAY");
  const std::string why = display == nullptr || *display == '\0'
                              ? std::string("DISPLAY is not set")
                              : framework::FormatText("no X display answered at DISPLAY=\"%s\"", display);
  return framework::FormatText(
      "Orbweld Downloader cannot show its window: %s.\n"
      "This run needs the player to choose the install folder or to accept the agreement. To install "
      "without a window, run it with "
      "/S /D=<folder>.\n"
      "The run ends with status 201 (%d); its log line: %s\n",
      why, kErrorFolderRejected, log_line);
}

StageSelectDir::StageSelectDir(WrenlyManager* owner) : StageBase(owner, kStageSelectDir), CConfig("Quilldrop.xml") {}

StageSelectDir::~StageSelectDir() {
  has_download = false;
  needed_bytes = 0;
}

// A folder on the command line wins. The last path is used only when no folder was given and an
// earlier download is recorded; otherwise selected_path takes the command-line value, possibly
// empty.
bool StageSelectDir::Init() {
  if (manager != nullptr) main_window = manager->main_window_.get();
  std::string command_line_folder;
  std::string last_path;
  bool last_known = false;
  if (manager != nullptr) {
    command_line_folder = GetCmdInstallDir();
    LoadLastPath(last_path, last_known);
  }
  has_download = last_known;
  if (command_line_folder.empty() && has_download) {
    selected_path = last_path;
    g_stage_log.LogT("[StageSelectDir::init()]use last select download path[dir %s]", selected_path);
  } else {
    selected_path = command_line_folder;
    g_stage_log.LogT("[StageSelectDir::init()]got select path from cmd[dir %s]", selected_path);
  }
  ReadSettings();
  return true;
}

void StageSelectDir::ReadSettings() {
  product_name = GetString("Quilldrop\\Product\\ProductName", "");
  is_launcher = GetInt("Quilldrop\\GameParam\\IsLauncher", 0) != 0;
  // Both names fall back to the product name when the key is missing or holds an empty value.
  en_name = GetString("Quilldrop\\GameParam\\EnName", product_name);
  if (en_name.empty()) en_name = product_name;
  cn_name = GetString("Quilldrop\\GameParam\\CnName", product_name);
  if (cn_name.empty()) cn_name = product_name;
  std::string ignored;
  uint64_t kilobytes = kDefaultMinNeedKilobytes;
  // ReadValue only tests whether the key exists. The value comes from GetMinNeedSize and is
  // clamped to the 32-bit range, so at most about 4 TiB after the multiply. Without the key,
  // 2097152 KiB × 1024 gives 2147483648 bytes.
  if (ReadValue("Quilldrop\\GameParam\\MinNeedSize", ignored)) {
    kilobytes = std::min<uint64_t>(GetMinNeedSize(), std::numeric_limits<uint32_t>::max());
  }
  // In 64 bits: the default alone is 2 GiB, beyond a 32-bit product.
  needed_bytes = kilobytes * 1024u;
  use_cn_install_dir = GetInt("Quilldrop\\UISetting\\UseCnInstallDir", 0) != 0;
}

void StageSelectDir::run() {
  SetCurrent();
  // Only a run with no recorded download and no folder given gets a default; a recorded download
  // keeps its path even when that path is empty.
  if (!has_download && selected_path.empty()) PickDefaultDir(selected_path);
  message = "Unknow Error";
  // Run before validation so install_path exists even for a refused path; a too-long result leaves
  // its text in message, and ValidatePath then replaces it.
  NormalizePath();
  const bool valid = ValidatePath(selected_path, message);
  if (!valid) ShowValidity(false);
  if (manager == nullptr) {
    g_stage_log.LogE("[StageSelectDir::run()][no manager messagebox]");
    return;
  }
  // Silent installs and a skipped selection carry on without the window, so only the interactive
  // case is stopped here.
  if (!main_window->IsUsable() && !IsSilentInstall() && !IsSkipSelDir()) {
    // Nobody could see the proposal or confirm it: waiting would be for ever.
    const std::string line = framework::FormatText(
        "[StageSelectDir::run()][no window to choose the folder in][dir %s][msg %s]", selected_path, message);
    g_stage_log.LogE("%s", line);
    std::fputs(NoDisplayMessage(line).c_str(), stderr);
    manager->SetExitCode(kErrorFolderRejected);
    manager->Quit();
    return;
  }
  // A refused path leaves the stage waiting for an edit or a browse, with the refusal already on
  // screen.
  if (!valid) return;
  main_window->ShowDiskTips(false, message);
  main_window->ShowDiskState(true);
  if (NormalizePath()) main_window->SetInstallPath(install_path);
  g_stage_log.LogT("[StageSelectDir::run()][select dir wait start][dir %s]", install_path);
}

// Free space is gathered per candidate (0 when it cannot be read), so ChooseDefaultDir works only
// on its inputs.
void StageSelectDir::PickDefaultDir(std::string& path) {
  const std::vector<std::string> candidates = DefaultDirCandidates();
  std::vector<uint64_t> free_bytes;
  for (const std::string& candidate : candidates) {
    const auto figures = DiskFigures(candidate);
    free_bytes.push_back(figures ? figures->free_bytes : 0);
  }
  path = ChooseDefaultDir(path, candidates, free_bytes, product_name);
}

// Picks the candidate with the most free space. Only a strictly larger value replaces the best, so
// ties keep the earlier candidate and a candidate with 0 free is never picked. Example:
// {"/home/u", "/data"} with 10 and 50 GiB free gives "/data/<product name>" for an empty path and
// "/data/games/x" for "/games/x". With nothing picked, the tail comes back without a leading '/',
// and ValidatePath refuses it.
std::string ChooseDefaultDir(const std::string& path, const std::vector<std::string>& candidates,
                             const std::vector<uint64_t>& free_bytes, const std::string& product_name) {
  std::string best;
  uint64_t best_free = 0;
  for (size_t i = 0; i < candidates.size() && i < free_bytes.size(); ++i) {
    if (free_bytes[i] > best_free) {
      best = candidates[i];
      best_free = free_bytes[i];
    }
  }
  const size_t below_root = path.find_first_not_of('/');
  const std::string rest = below_root == std::string::npos ? std::string() : path.substr(below_root);
  const std::string tail = rest.empty() ? product_name : rest;
  return best.empty() ? tail : framework::JoinPath(best, tail);
}

// The home folder comes first, then each mounted block device that is not removable and that this
// process can access.
std::vector<std::string> StageSelectDir::DefaultDirCandidates() {
  std::vector<std::string> candidates;
  const std::string home = platform::HomeFolder();
  if (!home.empty()) candidates.push_back(home);
  for (const platform::MountPoint& mount : platform::ReadMountPoints()) {
    if (platform::IsBlockDeviceMount(mount) && !platform::IsRemovableBlockDevice(mount.source) &&
        platform::HasFolderAccess(mount.path)) {
      candidates.push_back(mount.path);
    }
  }
  return candidates;
}

// Virtual for tests; an empty result is what ValidatePath treats as a folder that is not on a
// local disk.
std::optional<platform::DiskSpace> StageSelectDir::DiskFigures(const std::string& path) {
  return platform::QueryDiskSpace(path);
}

std::string StageSelectDir::GameFolderName() const { return use_cn_install_dir ? cn_name : en_name; }

// Appends the game's folder unless the path already contains its name anywhere. Example: with
// en_name "Game", "/data/" gives "/data/Game", while "/data/Game/x" is kept as it is.
bool StageSelectDir::NormalizePath() {
  selected_path = TrimSlashes(selected_path);
  if (use_cn_install_dir && selected_path.find(cn_name) == std::string::npos) {
    install_path = selected_path + "/" + cn_name;
  } else if (selected_path.find(en_name) == std::string::npos) {
    install_path = selected_path + "/" + en_name;
  } else {
    install_path = selected_path;
  }
  // "/launcher" is added unless the first case-blind "launcher" is the whole tail of the path.
  // Example: "/x/Launcher" is kept, but "/a/launcher/b" becomes "/a/launcher/b/launcher".
  if (is_launcher) {
    const size_t found = platform::ToAsciiLowerCase(install_path).find("launcher");
    if (found == std::string::npos || !platform::EqualsIgnoringAsciiCase(install_path.substr(found), "launcher")) {
      install_path += "/launcher";
    }
  }
  // A too-long result keeps install_path set but not shown, and returns false with its message.
  if (framework::CountUtf16Units(install_path) > kMaxInstallUnits) {
    message = "Invalid path: The download path is too long";
    return false;
  }
  if (main_window != nullptr) main_window->SetInstallPath(install_path);
  return true;
}

// Checks in order, and the first failure sets the message: recycle or trash folder, length,
// absolute path, not only slashes, no replacement character, then the existing ancestor, then free
// space. Every refusal hides the disk usage panel; reaching the space check shows total, free and
// needed sizes in GiB.
bool StageSelectDir::ValidatePath(const std::string& path, std::string& out_message) {
  if (Upper(path).find("$RECYCLE.BIN") != std::string::npos || platform::IsInTrashFolder(path)) {
    return Refuse(out_message, GetLangText("TIPS_RECYCLE_PATH"));
  }
  if (framework::CountUtf16Units(path) > kMaxSelectedUnits) {
    return Refuse(out_message, GetLangText("TIPS_INVALID_PATH_TOO_LONG"));
  }
  if (path.empty() || path[0] != '/') {
    return Refuse(out_message, "invalid path:illegal path");
  }
  if (OnlySlashes(path)) {
    return Refuse(out_message, GetLangText("TIPS_INVALID_PATH_ILLEGAL"));
  }
  if (path.find(kReplacementCharacter) != std::string::npos) {
    // A character lost in a conversion (a command line in a locale that could
    // not hold it): this is not the folder the user asked for.
    g_stage_log.LogE("[StageSelectDir::ValidatePath]the path holds a replaced character: %s", path);
    return Refuse(out_message, kIllegalCharactersMessage);
  }
  const std::string existing = platform::NearestExistingAncestor(path);
  // A path that exists must itself be a writable folder. A path still to be made is judged by the
  // nearest ancestor it would be created in.
  if (existing == path) {
    if (!platform::IsFolder(path) || !HasWriteAccess(path)) {
      return Refuse(out_message, GetLangText("TIPS_INVALID_PATH_NO_PERMISSION"));
    }
  } else {
    if (!DiskFigures(existing)) {
      return Refuse(out_message, "invalid path:Non-local valid disk partition");
    }
    // Only a path still to be created is checked for these characters.
    if (path.find_first_of("<>\"|?*:") != std::string::npos) {
      return Refuse(out_message, kIllegalCharactersMessage);
    }
  }
  const std::optional<platform::DiskSpace> figures = DiskFigures(existing);
  if (!figures) {
    return Refuse(out_message, "wrong path input");
  }
  // The answer is read right after the call. A nonzero uncompressed size replaces needed_bytes
  // from the settings and stays for later checks.
  auto request = std::make_shared<i_service_get_repo_info>();
  framework::call_service(request);
  if (request->repo_info.total_uncompress_size != 0) needed_bytes = request->repo_info.total_uncompress_size;
  if (main_window != nullptr) {
    main_window->UpdateDiskUsage(static_cast<double>(figures->total_bytes) / kBytesPerGigabyte,
                                 static_cast<double>(figures->free_bytes) / kBytesPerGigabyte,
                                 static_cast<double>(needed_bytes) / kBytesPerGigabyte);
  }
  const std::string needed_text = FormatSize(static_cast<double>(needed_bytes));
  // Only strictly more free space passes: with 10 GiB needed and exactly 10 GiB free,
  // TIPS_NO_SPACE is filled with both sizes.
  if (figures->free_bytes > needed_bytes) {
    out_message = FillTemplate("TXT_GAME_INSTALL_SIZE", needed_text);
    return true;
  }
  out_message = FillTemplate("TIPS_NO_SPACE", needed_text, FormatSize(static_cast<double>(figures->free_bytes)));
  return false;
}

// Returns false so that each refusal in ValidatePath is a single return statement.
bool StageSelectDir::Refuse(std::string& out_message, std::string refusal) {
  out_message = std::move(refusal);
  if (main_window != nullptr) main_window->HideDiskUsage();
  return false;
}

bool StageSelectDir::HasWriteAccess(const std::string& path) { return platform::HasFolderAccess(path); }

// Shows the outcome first, then normalizes only a path that passed; on success message becomes the
// availability text.
bool StageSelectDir::Revalidate() {
  message = GetLangText("TIPS_ERROR_UNKNOW");
  const bool passed = ValidatePath(selected_path, message);
  if (main_window != nullptr) {
    main_window->ShowDiskTips(!passed, message);
    main_window->ShowDiskState(passed);
  }
  if (passed && NormalizePath()) {
    message = "current path available!";
    return true;
  }
  return false;
}

// With check false, the current message is shown as a refusal without validating again; run() uses
// this after its own ValidatePath.
void StageSelectDir::ShowValidity(bool check) {
  if (main_window == nullptr) return;
  if (check && ValidatePath(selected_path, message)) {
    main_window->EnableInstallBtn(true);
    main_window->ShowDiskState(true);
    return;
  }
  main_window->EnableInstallBtn(false);
  main_window->ShowDiskTips(true, message);
  main_window->ShowDiskState(false);
}

// The window's text becomes the new selection; an empty field is refused without calling
// ValidatePath.
void StageSelectDir::OnPathEdited() {
  if (main_window == nullptr) return;
  selected_path = main_window->GetInstallPath();
  message = "Unknown Error";
  if (selected_path.empty()) {
    message = "Error, the current path selection is empty!";
    main_window->HideDiskUsage();
    ShowOutcome(false);
    return;
  }
  ShowOutcome(ValidatePath(selected_path, message));
}

void StageSelectDir::ShowOutcome(bool passed) {
  main_window->ShowDiskTips(!passed, message);
  main_window->EnableInstallBtn(passed);
  main_window->ShowDiskState(passed);
}

// The flag stays set while the chooser is open, so a second request returns at once. With no
// chooser, or a cancelled choice, the current selected_path is validated again as the candidate.
void StageSelectDir::BrowseFolder(platform::WindowHandle owner) {
  if (g_browsing) return;
  g_browsing = true;
  std::string candidate = selected_path;
  if (std::unique_ptr<FolderChooser> chooser = MakeFolderChooser()) {
    // The dialog speaks the player's language; English where the table has no title.
    const std::string title = kit::LanguageTexts().TextOr("TXT_PATH_DIALOG_TITLE", "Please select a path");
    if (std::optional<std::string> chosen = chooser->Choose(owner, title, selected_path)) {
      candidate = *chosen;
    }
  }
  message = "Unknown Error";
  // The root itself is no install folder: the game's folder goes below it.
  if (!candidate.empty() && OnlySlashes(candidate)) {
    // Built in place: GCC 12 at -O3 warns falsely (-Wrestrict) on "/" + name.
    candidate.assign(1, '/');
    // Example: choosing "/" with en_name "Game" gives "/Game".
    candidate += GameFolderName();
  }
  // selected_path takes the candidate even when it is refused, and NormalizePath then derives
  // install_path from it.
  if (!candidate.empty() && main_window != nullptr) {
    const bool passed = ValidatePath(candidate, message);
    selected_path = candidate;
    ShowOutcome(passed);
    NormalizePath();
  }
  g_browsing = false;
}

std::unique_ptr<FolderChooser> StageSelectDir::MakeFolderChooser() { return MakeDefaultFolderChooser(); }

// Creates install_path when nothing exists there, then records it in the manager. A ready folder
// with the manager's hidden window present saves the choice and posts success. Without that window
// the run quits with no exit code; a folder that could not be made, or a path that is not a
// folder, quits with kErrorFolderNotCreated.
void StageSelectDir::DoSureDir() {
  message = "no Error";
  bool created = false;
  bool ready = false;
  if (!platform::PathExistsFollowingLinks(install_path)) {
    created = CreateDirWithEveryoneAccess(install_path) && platform::IsFolder(install_path);
    // Set whether or not the creation succeeded.
    if (manager != nullptr) manager->remove_install_dir_ = true;
    ready = created;
  } else {
    // Something already there must be a folder: a file cannot take the game.
    ready = platform::IsFolder(install_path);
  }
  if (manager != nullptr) manager->RecordConfirmedInstallDir(install_path, created);
  if (!install_path.empty() && ready) {
    if (manager != nullptr && manager->HiddenWindow() != nullptr) {
      g_stage_log.LogT("[StageSelectDir::DoSureDir()][%s]", install_path);
      // selected_path is saved rather than install_path, so the next Init starts from the player's
      // choice and NormalizePath appends the folders again.
      SaveLastPath(selected_path);
      PostToManager(WM_STAGE_SUCCESS, 0, 0);
      return;
    }
    g_stage_log.LogE("[StageSelectDir::run()][no manager]");
    if (manager != nullptr) manager->Quit();
    return;
  }
  g_stage_log.LogE("[StageSelectDir::DoSureDir()][select dir but error][dir %s][errormsg %s][bExist %d]", install_path,
                   message, ready ? 1 : 0);
  if (manager != nullptr) {
    manager->SetExitCode(kErrorFolderNotCreated);
    manager->Quit();
  }
}

// Without a manager both outputs stay untouched; when nothing is recorded the path defaults to the
// home Games folder.
void StageSelectDir::LoadLastPath(std::string& path, bool& has_download_record) {
  if (manager == nullptr) return;
  has_download_record = manager->local_config_.GetInt("Quilldrop\\DLRecord\\HasDownLoad", 0) != 0;
  path = manager->local_config_.GetString("Quilldrop\\DLRecord\\SelectPath", HomeGamesFolder());
}

// Stored as the text "1", which LoadLastPath reads back as a nonzero int.
void StageSelectDir::SaveLastPath(const std::string& path) {
  if (manager == nullptr) return;
  manager->local_config_.SetValue("Quilldrop\\DLRecord\\HasDownLoad", "1");
  manager->local_config_.SetValue("Quilldrop\\DLRecord\\SelectPath", path);
}

// The path is passed with a trailing "/"; DoSureDir checks the outcome again with IsFolder.
bool CreateDirWithEveryoneAccess(const std::string& path) { return framework::CreateDirForPath((path + "/").c_str()); }

}  // namespace app
