#pragma once

#include <string>

// A fresh folder below the system's temporary folder, deleted with everything
// in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes `content` to the relative path, creating its folders.
  void WriteFile(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};
