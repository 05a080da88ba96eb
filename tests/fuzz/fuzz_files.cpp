#include "fuzz_files.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(FuzzFolder(), ignored);
}

// In memory where the system offers it: the stores sync every write to disk,
// which would otherwise take most of each run.
std::filesystem::path BaseFolder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

std::string MakeFolder() {
  std::string pattern = (BaseFolder() / "orbweld-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("fuzz folder");
    std::abort();
  }
  return pattern;
}

}  // namespace

const std::string& FuzzFolder() {
  static const std::string folder = MakeFolder();
  // Registered after the folder's name is built, so it runs before the name
  // is destroyed.
  [[maybe_unused]] static const bool removal_registered = std::atexit(RemoveFolder) == 0;
  return folder;
}

void WriteFuzzFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::perror(path.c_str());
    std::abort();
  }
}

FuzzQuestionAndFile SplitFuzzInput(std::string_view bytes) {
  const size_t line_end = bytes.find('\n');
  if (line_end == std::string_view::npos) return {{}, bytes};
  return {bytes.substr(0, line_end), bytes.substr(line_end + 1)};
}
