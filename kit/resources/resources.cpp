/*
 * Resolves resource names to file contents, either from a folder on disk or from a zip archive
 * held in memory. UseFolder and UseArchive choose the location. While an archive is set, Read and
 * Exists look up the name's ResourceKey in it. Otherwise FolderPath walks the key's parts down
 * from the folder, matching each entry without regard to ASCII case. SkinResources hands out one
 * shared instance.
 */
#include "kit/resources/resources.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/ascii_case.h"

namespace kit {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The entry of `folder` whose name equals `part` ignoring ASCII case; an
// exact match is preferred so that a folder with both spellings stays exact.
std::optional<std::string> MatchEntry(const std::string& folder, const std::string& part) {
  const std::string exact = folder + "/" + part;
  struct stat info{};
  if (stat(exact.c_str(), &info) == 0) {
    return exact;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> found;
  // When several entries differ only in case and none matches exactly, the one taken depends on
  // the order readdir yields them.
  while (dirent* entry = readdir(dir)) {
    if (platform::EqualsIgnoringAsciiCase(entry->d_name, part)) {
      found = folder + "/" + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

void Resources::UseFolder(std::string folder) {
  // A lone "/" is kept, so "res/" becomes "res" while "/" stays the root; MatchEntry then joins
  // parts with exactly one separator.
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  folder_ = std::move(folder);
  // With the archive dropped, Read and Exists go to the folder from now on.
  archive_.reset();
}

bool Resources::UseArchive(const std::string& zip_path) {
  auto archive = ZipArchive::Open(zip_path);
  // Returns before folder_ or archive_ is touched, so the previous location stays in use.
  if (!archive) {
    return false;
  }
  const auto slash = zip_path.rfind('/');
  // For example, "skins/main.zip" gives "skins" and "main.zip" gives ".", so folder() still names
  // a directory while the archive is in use.
  folder_ = slash == std::string::npos ? std::string(".") : zip_path.substr(0, slash);
  archive_ = std::make_shared<const ZipArchive>(std::move(*archive));
  return true;
}

std::optional<std::string> Resources::FolderPath(std::string_view name) const {
  const auto key = ResourceKey(name);
  // A name that ResourceKey refuses, such as an empty one or one with "..", gives nothing, so the
  // walk only ever descends.
  if (!key || !IsDirectory(folder_)) {
    return std::nullopt;
  }
  std::string path = folder_;
  std::stringstream parts(*key);
  std::string part;
  // For example, key "img/logo.png" under "res" resolves to "res/IMG/Logo.png" when those are the
  // spellings on disk.
  while (std::getline(parts, part, '/')) {
    auto next = MatchEntry(path, part);
    if (!next) {
      return std::nullopt;
    }
    path = std::move(*next);
  }
  return path;
}

std::optional<std::string> Resources::Read(std::string_view name) const {
  if (archive_) {
    const auto key = ResourceKey(name);
    return key ? archive_->Read(*key) : std::nullopt;
  }
  const auto path = FolderPath(name);
  // FolderPath also resolves directories, so this check keeps Read from opening a folder.
  if (!path || !IsRegularFile(*path)) {
    return std::nullopt;
  }
  std::ifstream file(*path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool Resources::Exists(std::string_view name) const {
  if (archive_) {
    const auto key = ResourceKey(name);
    return key && archive_->Contains(*key);
  }
  const auto path = FolderPath(name);
  return path && IsRegularFile(*path);
}

Resources& SkinResources() {
  // Constructed on the first call, with an empty folder and no archive until a location is chosen.
  static Resources resources;
  return resources;
}

}  // namespace kit
