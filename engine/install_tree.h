#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/file_list.h"
#include "platform/folder_handle.h"

// The folders installed files go into, reached from the install folder one
// folder at a time without following a link: a link below the install folder
// (a "data" that leads elsewhere) is never entered, and nothing is created,
// moved or changed through it. The install folder itself, and the launcher's
// folder when it lies outside it, are the program's choice and may be links.
namespace engine {

class InstallTree {
 public:
  InstallTree(std::string game_folder, std::string launcher_folder);

  // The folder of the game-relative or launcher-relative `path` of `root`
  // (the folder holding its last name), made when missing and `create` is
  // set. Null when it cannot be reached; `error` then holds errno (ENOTDIR:
  // a link or a file stands on the way; EEXIST: the folder this tree reached
  // before under that path is not the one there now, or a folder made here
  // was replaced at once).
  const platform::FolderHandle* FolderOf(FileRoot root, std::string_view path, bool create, int& error);

  // The last name of `path`.
  static std::string NameOf(std::string_view path);

 private:
  const platform::FolderHandle* Base(FileRoot root, bool create, int& error);

  const std::string game_folder_;
  const std::string launcher_folder_;
  std::string launcher_below_game_;  // the launcher folder relative to the game's; empty when outside
  platform::FolderHandle game_;
  platform::FolderHandle launcher_;  // only when outside the game's folder
  // The folder of the last file: files are listed folder by folder, and a
  // walk per file would cost one open per folder on the way.
  std::string cached_key_;
  platform::FolderHandle cached_;
  // The device and inode of every folder reached, by key: in a folder others
  // may write to, the name of a game folder can be given to another folder
  // between two visits, and files must never go into that one.
  std::unordered_map<std::string, std::pair<uint64_t, uint64_t>> reached_;
};

}  // namespace engine
