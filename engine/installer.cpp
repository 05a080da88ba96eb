#include "engine/installer.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/host_services.h"
#include "engine/install_script.h"
#include "engine/install_tree.h"
#include "engine/sha256_hasher.h"
#include "engine/staged_inflate.h"
#include "platform/folder_tree_removal.h"

namespace engine {

namespace {

// Execute bits for whoever may read the file.
constexpr mode_t kGroupRead = 040, kOthersRead = 04;
constexpr mode_t kOwnerExec = 0100, kGroupExec = 010, kOthersExec = 01;

std::string Reason(int error) { return std::generic_category().message(error); }

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

InstalledFile RecordOf(const FileEntry& entry, const platform::EntryFacts& facts) {
  InstalledFile file;
  file.root = entry.root;
  file.path = entry.path;
  file.size = entry.uncompressed_size;
  file.sha256 = entry.sha256;
  file.inode = facts.inode;
  file.modified_ns = facts.modified_ns;
  return file;
}

class FilePlacer {
 public:
  FilePlacer(const InstallFolders& folders, const StagingFolder& staging, InstalledRecord& record,
             const SessionControl& control)
      : tree_(folders.game, folders.launcher), staging_(staging), record_(record), control_(control) {}

  // `staged`: the file's name in the staging folder. A plain file may be
  // moved only at the next Place of another folder's file, or at Flush.
  InstallOutcome Place(const FileEntry& entry, const std::string& staged) {
    const std::string_view path = entry.path;
    const std::string folder_key =
        (entry.root == FileRoot::kGame ? "g/" : "l/") + std::string(path.substr(0, path.rfind('/') + 1));
    if (entry.compressed || folder_key != moves_key_) {
      InstallOutcome outcome = Flush();
      if (outcome.error != kErrorNone) return outcome;
    }
    int error = 0;
    const platform::FolderHandle* folder = tree_.FolderOf(entry.root, entry.path, true, error);
    if (folder == nullptr) {
      const std::string why =
          "the folder of " + entry.path + " cannot be made, or a link, a file or another folder stands on its way";
      return InstallOutcome::Failure(kErrorInstallFile, why + " (" + Reason(error) + ")");
    }
    if (entry.compressed) return InflateIntoPlace(entry, staged, *folder);
    if (folder_key != moves_key_ || !moves_folder_.valid()) {
      // A handle of its own: the tree's is replaced at its next folder.
      moves_folder_ = folder->Duplicate();
      if (!moves_folder_.valid()) {
        return InstallOutcome::Failure(kErrorInstallFile,
                                       "cannot hold the folder of " + entry.path + " (" + Reason(errno) + ")");
      }
      moves_key_ = folder_key;
    }
    return MoveIntoPlace(entry, staged);
  }

  // Enters the files waiting to be moved in the record, with one write, and
  // then moves them into place.
  InstallOutcome Flush() {
    if (moves_.empty()) return InstallOutcome();
    std::string why;
    if (!record_.AppendLines(staging_, move_lines_, why)) return InstallOutcome::Failure(kErrorDiskWrite, why);
    for (const Move& move : moves_) {
      if (!staging_.folder().Rename(move.staged, moves_folder_, InstallTree::NameOf(move.entry->path))) {
        return InstallOutcome::Failure(kErrorInstallFile,
                                       "cannot move into place: " + move.entry->path + " (" + Reason(errno) + ")");
      }
    }
    moves_.clear();
    move_lines_.clear();
    return InstallOutcome();
  }

 private:
  // Plain files of one folder are entered in the record together: a write
  // per file costs about as much as its move.
  static constexpr size_t kMovesAtOnce = 64;

  struct Move {
    const FileEntry* entry;
    std::string staged;
  };
  // Bytes that are not the verified file are fetched anew next time.
  InstallOutcome Unusable(const std::string& staged, const FileEntry& entry) {
    staging_.Remove(staged);
    return InstallOutcome::Failure(kErrorVerification,
                                   "staging file is missing, of another kind or of the wrong size: " + entry.path);
  }

  InstallOutcome Enter(const FileEntry& entry, const platform::EntryFacts& facts) {
    std::string why;
    if (!record_.Append(staging_, RecordOf(entry, facts), why)) return InstallOutcome::Failure(kErrorDiskWrite, why);
    return InstallOutcome();
  }

  // Checks the staging file and queues its move. Entered in the record
  // first: a process killed between the two steps leaves the file in the
  // staging folder, whose inode is not the one at the target.
  InstallOutcome MoveIntoPlace(const FileEntry& entry, const std::string& staged) {
    const platform::FolderHandle& staging = staging_.folder();
    const platform::EntryFacts facts = staging.Facts(staged);
    if (!facts.OwnSingleFile() || facts.size != entry.size) {
      // The files before it are moved, as if each had gone on its own.
      const InstallOutcome outcome = Flush();
      return outcome.error != kErrorNone ? outcome : Unusable(staged, entry);
    }
    if ((facts.mode & platform::kOthersWrite) != 0 &&
        !staging.SetFileMode(staged, facts.mode & ~platform::kOthersWrite)) {
      const int error = errno;  // before the moves below, which may set it anew
      const InstallOutcome outcome = Flush();
      if (outcome.error != kErrorNone) return outcome;
      return InstallOutcome::Failure(kErrorInstallFile,
                                     "cannot keep others from writing " + entry.path + " (" + Reason(error) + ")");
    }
    move_lines_ += InstalledRecordLine(RecordOf(entry, facts));
    moves_.push_back({&entry, staged});
    return moves_.size() >= kMovesAtOnce ? Flush() : InstallOutcome();
  }

  InstallOutcome InflateIntoPlace(const FileEntry& entry, const std::string& staged,
                                  const platform::FolderHandle& folder) {
    platform::EntryFacts source_facts;
    FileHandle in(platform::StreamOf(staging_.OpenComplete(staged, source_facts).Release(), "rb"));
    if (!in || source_facts.size != entry.size) return Unusable(staged, entry);
    const std::string name = InstallTree::NameOf(entry.path);
    const std::string temporary = name + kInflateSuffix;
    FileHandle out(platform::StreamOf(folder.CreateNewFile(temporary, platform::kSharedFileMode), "wb"));
    if (!out) {
      return InstallOutcome::Failure(kErrorInstallFile,
                                     "cannot create " + entry.path + kInflateSuffix + " (" + Reason(errno) + ")");
    }
    InstallOutcome outcome = Inflate(in.get(), out.get(), entry, buffers_, hasher_, control_);
    const platform::EntryFacts facts = platform::FactsOf(out.get());
    if (std::fclose(out.release()) != 0 && outcome.error == kErrorNone && !outcome.stopped) {
      outcome = InstallOutcome::Failure(kErrorInstallFile, "cannot write " + entry.path + " (" + Reason(errno) + ")");
    }
    if (outcome.error == kErrorNone && !outcome.stopped) outcome = Enter(entry, facts);
    if (outcome.error == kErrorNone && !outcome.stopped && !folder.Rename(temporary, folder, name)) {
      outcome = InstallOutcome::Failure(kErrorInstallFile,
                                        "cannot move into place: " + entry.path + " (" + Reason(errno) + ")");
    }
    if (outcome.error != kErrorNone || outcome.stopped) {
      folder.Remove(temporary);
      if (outcome.error == kErrorVerification) staging_.Remove(staged);
      return outcome;
    }
    // The compressed bytes are not needed again: their room goes back now.
    staging_.Remove(staged);
    return outcome;
  }

  InstallTree tree_;
  const StagingFolder& staging_;
  InstalledRecord& record_;
  const SessionControl& control_;
  InflateBuffers buffers_;
  Sha256Hasher hasher_;
  std::vector<Move> moves_;
  std::string move_lines_;
  std::string moves_key_;  // the folder of the waiting moves: root and folder path
  platform::FolderHandle moves_folder_;
};

// Adds execute bits where there are read bits; others never keep write access.
InstallOutcome MakeExecutable(InstallTree& tree, const std::string& path) {
  int error = 0;
  const platform::FolderHandle* folder = tree.FolderOf(FileRoot::kGame, path, false, error);
  const std::string name = InstallTree::NameOf(path);
  const platform::EntryFacts facts = folder != nullptr ? folder->Facts(name) : platform::EntryFacts();
  // Not a file the engine put there (a link, another user's file, a file
  // with a second name): left as it is.
  if (!facts.OwnSingleFile()) {
    LogError("install script names a missing executable: " + path);
    return InstallOutcome();
  }
  mode_t mode = facts.mode | kOwnerExec;
  if ((facts.mode & kGroupRead) != 0) mode |= kGroupExec;
  if ((facts.mode & kOthersRead) != 0) mode |= kOthersExec;
  mode &= ~platform::kOthersWrite;
  if (mode != facts.mode && !folder->SetFileMode(name, mode)) {
    return InstallOutcome::Failure(kErrorInstallFile, "cannot make executable: " + path + " (" + Reason(errno) + ")");
  }
  return InstallOutcome();
}

InstallOutcome ApplyScript(const InstallScript& script, const InstallFolders& folders) {
  for (const RegistryEntry& entry : script.registry) {
    const bool written = entry.is_integer
                             ? SetRegistryInteger(entry.key_path, entry.name, entry.integer)
                             : SetRegistryText(entry.key_path, entry.name, ExpandInstallDir(entry.text, folders.game));
    if (!written) return InstallOutcome::Failure(kErrorRegistry, "cannot write registry value " + entry.name);
  }
  InstallTree tree(folders.game, folders.launcher);
  for (const std::string& path : script.executables) {
    InstallOutcome outcome = MakeExecutable(tree, path);
    if (outcome.error != kErrorNone) return outcome;
  }
  return InstallOutcome();
}

}  // namespace

std::vector<bool> FindInstalledFiles(const std::vector<FileEntry>& files, const InstallFolders& folders,
                                     const InstalledRecord& record) {
  std::vector<bool> installed(files.size(), false);
  InstallTree tree(folders.game, folders.launcher);
  for (size_t i = 0; i < files.size(); ++i) {
    const InstalledFile* file = record.Find(files[i]);
    if (file == nullptr) continue;
    int error = 0;
    const platform::FolderHandle* folder = tree.FolderOf(files[i].root, files[i].path, false, error);
    installed[i] = folder != nullptr && IsStillInPlace(*file, folder->Facts(InstallTree::NameOf(files[i].path)));
  }
  return installed;
}

InstallOutcome InstallFiles(const std::vector<FileEntry>& files, const StagingNames& names,
                            const std::vector<bool>& installed, const InstallFolders& folders,
                            const StagingFolder& staging, InstalledRecord& record, const std::string& install_script,
                            const SessionControl& control) {
  // Refused before any file moves, so that a bad script leaves no half install.
  InstallScript script;
  std::string why;
  if (!ParseInstallScript(install_script, script, why)) return InstallOutcome::Failure(kErrorInstallScript, why);
  FilePlacer placer(folders, staging, record, control);
  for (size_t i = 0; i < files.size(); ++i) {
    if (control.stop.load()) return InstallOutcome::Stopped();
    if (i < installed.size() && installed[i]) continue;
    InstallOutcome outcome = placer.Place(files[i], names.Partial(i));
    if (outcome.error != kErrorNone || outcome.stopped) return outcome;
  }
  if (InstallOutcome moved = placer.Flush(); moved.error != kErrorNone) return moved;
  InstallOutcome outcome = ApplyScript(script, folders);
  if (outcome.error != kErrorNone) return outcome;
  record.Close();
  // Through the folder the session opened: its name may lead elsewhere by now.
  const platform::HeldFolderRemoval removal = platform::RemoveHeldFolderTree(staging.folder(), staging.path());
  if (!removal.failures.empty()) {
    const platform::FolderRemovalFailure& left = removal.failures.front();
    return InstallOutcome::Failure(kErrorStagingFolder,
                                   "cannot remove the staging folder: " + left.path + " (" + Reason(left.error) + ")");
  }
  if (removal.name_lost) {
    return InstallOutcome::Failure(kErrorStagingFolder,
                                   "staging folder was moved away, its name left as it is: " + staging.path());
  }
  return outcome;
}

}  // namespace engine
