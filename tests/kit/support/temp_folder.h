#pragma once

#include <string>

namespace kit_test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes `contents` to `relative` below the folder, making its folders.
  void Write(const std::string& relative, const std::string& contents) const;

 private:
  std::string path_;
};

// Packs the contents of `folder` into the zip archive `zip_path` with the
// same archive writer that the build uses for res.zip.
bool MakeZip(const std::string& folder, const std::string& zip_path);

}  // namespace kit_test
