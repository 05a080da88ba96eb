#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/stage_base.h"
#include "framework/config/config_store.h"
#include "platform/disk_space.h"

namespace app {

class FolderChooser;
class MainWindow;

// Folder selection, the first stage: proposes an install folder, checks every
// candidate the user gives (trash, length, form, permission, file system,
// characters, free space), derives the install folder (the chosen folder,
// the game's folder name, "launcher" for a launcher package) and, once
// confirmed, creates it, records it in "Local.xml" and reports success.
// The stage reads its own settings from "Quilldrop.xml". UI thread only.
class StageSelectDir : public StageBase, public framework::CConfig {
 public:
  explicit StageSelectDir(WrenlyManager* owner);
  ~StageSelectDir() override;

  bool Init() override;
  void run() override;

  // Checks `path` against the rules in order; `message` receives the outcome
  // (a refusal, or the needed size).
  bool ValidatePath(const std::string& path, std::string& message);
  // Derives install_path from selected_path (trailing '/' dropped first).
  bool NormalizePath();
  // Checks the chosen folder again and shows the result; true when it can
  // be used.
  virtual bool Revalidate();
  virtual void ShowValidity(bool check);
  // The main window's path text was edited.
  void OnPathEdited();
  // Lets the user pick a folder in a chooser over `owner`.
  void BrowseFolder(platform::WindowHandle owner);
  // Creates and records the confirmed folder, then reports success.
  virtual void DoSureDir();
  // The proposal when nothing is remembered or given: the candidate folder
  // with the most free space, joined with what `path` holds or the product
  // name.
  void PickDefaultDir(std::string& path);
  void LoadLastPath(std::string& path, bool& has_download_record);
  void SaveLastPath(const std::string& path);
  // Whether this process may read, write and enter the folder.
  static bool HasWriteAccess(const std::string& path);

  uint64_t needed_bytes = 0;
  std::string product_name;
  bool is_launcher = false;
  std::string en_name;
  std::string cn_name;
  bool use_cn_install_dir = false;
  bool has_download = false;
  MainWindow* main_window = nullptr;
  std::string message;
  std::string selected_path;
  std::string install_path;

 protected:
  // What the validation and the proposal ask of the system; tests answer
  // with figures of their own.
  virtual std::optional<platform::DiskSpace> DiskFigures(const std::string& path);
  // The home folder, then the writable mount points of local, fixed disks.
  virtual std::vector<std::string> DefaultDirCandidates();
  virtual std::unique_ptr<FolderChooser> MakeFolderChooser();

 private:
  std::string GameFolderName() const;
  void ShowOutcome(bool passed);
  // A refusal the drive's figures had no part in: the usage panel of an
  // earlier folder must not stand beside it.
  bool Refuse(std::string& out_message, std::string refusal);
  void ReadSettings();
};

// Creates the folder and its missing parents for the running user (the umask
// applies, and other users never get write access to a folder whose programs
// this user will run, whatever the umask). False when a name holds one of < > " | * ? or the
// folder cannot be made.
bool CreateDirWithEveryoneAccess(const std::string& path);

// What a run that needs the player to choose the folder, but found no display
// to show its window on, says on standard error before it ends with status
// 201: why there is no window (DISPLAY unset, or nothing answered there), how
// to install without one (/S), and `log_line`, the line its log records.
std::string NoDisplayMessage(const std::string& log_line);

// The folder of the run's proposal: the candidate with strictly the most free
// space (the earlier wins a tie; none with 0 free bytes), joined with the part
// of `path` below its root when it has one, else with `product_name`.
std::string ChooseDefaultDir(const std::string& path, const std::vector<std::string>& candidates,
                             const std::vector<uint64_t>& free_bytes, const std::string& product_name);

}  // namespace app
