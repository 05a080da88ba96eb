/*
 * Makes a uniquely named folder below the system temporary folder with mkdtemp, deletes it with
 * all its contents on destruction, and writes files into it by relative path.
 */
#include "app/support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orbweld-app-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the created path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error-code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::WriteFile(const std::string& relative, const std::string& content) const {
  const std::filesystem::path file = Path(relative);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}
