#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/resources/zip_archive.h"

namespace kit {

// Where skins, images and language files come from: a plain folder (a debug
// run with a "res" folder beside the program) or a zip archive. Names are
// matched without regard to ASCII case, with either separator, and never
// reach outside the location.
class Resources {
 public:
  Resources() = default;

  void UseFolder(std::string folder);
  // False, and the location unchanged, when the archive cannot be read.
  bool UseArchive(const std::string& zip_path);

  std::optional<std::string> Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

  bool from_archive() const { return archive_ != nullptr; }
  const std::string& folder() const { return folder_; }

 private:
  std::optional<std::string> FolderPath(std::string_view name) const;

  std::string folder_;
  std::shared_ptr<const ZipArchive> archive_;
};

// The process-wide skin location that windows, images and the language table
// read from unless they are given another.
Resources& SkinResources();

}  // namespace kit
