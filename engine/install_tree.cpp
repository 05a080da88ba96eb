/*
 * Gives the folder each listed file goes into as a platform::FolderHandle. The base is the game
 * folder, or the launcher folder when it lies outside the game's, opened on first need. FolderOf
 * descends from it, keeps the last folder reached for the next file, and records each folder's
 * device and inode so that a later visit to the same key finds the same folder.
 */
#include "engine/install_tree.h"

#include <cerrno>
#include <utility>

namespace engine {

InstallTree::InstallTree(std::string game_folder, std::string launcher_folder)
    : game_folder_(std::move(game_folder)), launcher_folder_(std::move(launcher_folder)) {
  // The trailing slash keeps "/opt/gx" from counting as below "/opt/g". A launcher folder equal to
  // the game folder stays outside and gets its own base.
  const std::string prefix = game_folder_ + "/";
  if (launcher_folder_.compare(0, prefix.size(), prefix) == 0) {
    launcher_below_game_ = launcher_folder_.substr(prefix.size());
  }
}

std::string InstallTree::NameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

const platform::FolderHandle* InstallTree::Base(FileRoot root, bool create, int& error) {
  const bool own_base = root == FileRoot::kLauncher && launcher_below_game_.empty();
  platform::FolderHandle& base = own_base ? launcher_ : game_;
  // A failed open leaves the handle invalid, so the next call tries again.
  if (!base.valid()) base = platform::FolderHandle::Open(own_base ? launcher_folder_ : game_folder_, create);
  if (!base.valid()) {
    error = base.error();
    return nullptr;
  }
  return &base;
}

const platform::FolderHandle* InstallTree::FolderOf(FileRoot root, std::string_view path, bool create, int& error) {
  const size_t slash = path.rfind('/');
  // "a/b/c.txt" gives "a/b"; a bare name gives the base folder itself.
  std::string relative(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
  if (root == FileRoot::kLauncher && !launcher_below_game_.empty()) {
    // With the launcher at "launcher" inside the game folder, "bin/x" of the launcher becomes
    // "launcher/bin" from the game base.
    relative = relative.empty() ? launcher_below_game_ : launcher_below_game_ + "/" + relative;
  }
  const bool own_base = root == FileRoot::kLauncher && launcher_below_game_.empty();
  // The prefix separates the two bases so equal relative paths under each never share a cache
  // entry or recorded identity.
  const std::string key = (own_base ? "l/" : "g/") + relative;
  if (cached_.valid() && key == cached_key_) return &cached_;
  const platform::FolderHandle* base = Base(own_base ? FileRoot::kLauncher : FileRoot::kGame, create, error);
  if (base == nullptr) return nullptr;
  // The key is stored even when the descent fails; the invalid handle keeps the next call from
  // using it.
  cached_ = base->Descend(relative, create);
  cached_key_ = key;
  if (!cached_.valid()) {
    error = cached_.error();
    return nullptr;
  }
  const platform::EntryFacts facts = cached_.Facts();
  // The first visit records the folder's identity; a later visit that finds another device or
  // inode under the same key fails with EEXIST.
  const auto [reached, first] = reached_.try_emplace(key, facts.device, facts.inode);
  if (!first && reached->second != std::make_pair(facts.device, facts.inode)) {
    // Dropping the handle forces a fresh descent on the next call.
    cached_ = platform::FolderHandle();
    error = EEXIST;
    return nullptr;
  }
  return &cached_;
}

}  // namespace engine
