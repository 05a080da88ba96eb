// Registry files as our registry editor reads them (any bytes a file of that
// name may hold). What it accepts must import into the store, which each
// input finds empty: an outcome never depends on the inputs before it, and the
// store does not grow over the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_files.h"
#include "platform/registry_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ORBWELD_STATE_DIR", FuzzFolder().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ignored;
  std::filesystem::remove(FuzzFolder() + "/registry.json", ignored);
  const std::string_view bytes = FuzzBytes(data, size);
  const auto keys = platform::ReadRegistryFile(bytes);
  if (keys) {
    for (const platform::RegistryFileKey& key : *keys) {
      if (key.path.empty()) std::abort();
    }
    WriteFuzzFile(FuzzFolder() + "/input.reg", bytes);
    std::string why;
    if (!platform::ImportRegistryFile(FuzzFolder() + "/input.reg", &why)) std::abort();
  }
  return 0;
}
