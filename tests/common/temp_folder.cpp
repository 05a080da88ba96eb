/*
 * Creates a uniquely named folder with mkdtemp, removes it with everything in it on destruction,
 * and writes and reads whole files.
 */
#include "common/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path().string()) {}

TempFolder::TempFolder(const std::string& parent) {
  std::string pattern = parent + "/orbweld_test_XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern then holds the name made; failure throws
  // rather than leave an empty path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("no temporary folder below " + parent);
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Removal errors are swallowed so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::WriteFile(const std::string& relative, const std::string& content) const {
  const std::filesystem::path file = Path(relative);
  std::filesystem::create_directories(file.parent_path());
  // Binary mode writes the bytes unchanged.
  std::ofstream(file, std::ios::binary) << content;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened streams nothing and gives an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}
