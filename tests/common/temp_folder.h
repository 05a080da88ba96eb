#pragma once

#include <filesystem>
#include <string>

// A fresh folder of its own for one test, removed with everything in it when
// the object goes (also when the test stops at a failed assertion).
class TempFolder {
 public:
  // Below the system's temporary folder.
  TempFolder();
  // Below `parent`, for tests that need the folder at a given place.
  explicit TempFolder(const std::string& parent);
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

// The whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
