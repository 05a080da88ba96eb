/*
 * Creates a uniquely named temporary folder for a test and removes it with its contents on
 * destruction. Write puts files inside it, and MakeZip packs a folder with the CMake command-line
 * tool.
 */
#include "kit/support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kit_test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kit_test_XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, hence data() on a mutable string; afterwards pattern
  // holds the created path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("no temporary folder");
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload makes removal failures be ignored instead of thrown from the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::Write(const std::string& relative, const std::string& contents) const {
  const std::filesystem::path file = std::filesystem::path(path_) / relative;
  // Creating missing parent folders lets relative paths with several levels work.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << contents;
}

bool MakeZip(const std::string& folder, const std::string& zip_path) {
  // Runs inside the folder so the archive holds relative paths; each path is wrapped in single
  // quotes for the shell.
  const std::string command = "cd '" + folder + "' && '" ORBWELD_CMAKE_COMMAND "' -E tar cf '" +
                              zip_path + "' --format=zip . >/dev/null 2>&1";
  // Returns true only when the command exits with status 0; its output is discarded.
  return std::system(command.c_str()) == 0;
}

}  // namespace kit_test
