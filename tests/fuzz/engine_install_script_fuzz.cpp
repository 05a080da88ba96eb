// The install script as the download engine reads it from the session block:
// what it accepts names only safe relative executables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/file_list.h"
#include "engine/install_script.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::InstallScript script;
  std::string why;
  const bool accepted = engine::ParseInstallScript(std::string(FuzzBytes(data, size)), script, why);
  if (!accepted && (!script.registry.empty() || !script.executables.empty())) std::abort();
  for (const std::string& path : script.executables) {
    std::string again;
    if (!engine::NormalizeRelativePath(path, again) || again != path) std::abort();
  }
  for (const engine::RegistryEntry& entry : script.registry) {
    if (entry.key_path.empty()) std::abort();
    (void)engine::ExpandInstallDir(entry.text, "/games/orbweld");
  }
  return 0;
}
