#pragma once

#include <string>

#include "common/temp_folder.h"
#include "platform/executable_path.h"

namespace login_test {

// A temporary folder that the program takes as its own executable's folder
// while the object lives, so head images are cached below it.
class TempExeFolder {
 public:
  TempExeFolder() { platform::SetExecutablePathForTesting(temp_.Path("orbweld-downloader")); }
  // An executable folder path of `length` bytes below the temporary folder
  // (not created).
  explicit TempExeFolder(size_t length) : exe_folder_(temp_.path() + "/") {
    exe_folder_.append(length > exe_folder_.size() ? length - exe_folder_.size() : 1, 'd');
    platform::SetExecutablePathForTesting(exe_folder_ + "/orbweld-downloader");
  }
  ~TempExeFolder() { platform::SetExecutablePathForTesting(""); }
  TempExeFolder(const TempExeFolder&) = delete;
  TempExeFolder& operator=(const TempExeFolder&) = delete;

  const std::string& path() const { return exe_folder_.empty() ? temp_.path() : exe_folder_; }
  std::string Path(const std::string& relative) const { return path() + "/" + relative; }

 private:
  TempFolder temp_;
  std::string exe_folder_;
};

}  // namespace login_test
