// The repository answer as the download engine reads it: whatever it accepts
// must be a list of safe relative paths and http or https addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/file_list.h"
#include "fuzz_files.h"

namespace {

bool Safe(const std::string& path) {
  std::string again;
  return engine::NormalizeRelativePath(path, again) && again == path && path.find('\\') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const engine::FileListResult list = engine::ReadRepositoryAnswer(FuzzBytes(data, size));
  if (list.error != engine::kErrorNone && !list.files.empty()) std::abort();
  for (const engine::FileEntry& entry : list.files) {
    if (!Safe(entry.path) || !engine::IsFetchableAddress(entry.url)) std::abort();
    if (!entry.compressed && entry.size != entry.uncompressed_size) std::abort();
  }
  return 0;
}
