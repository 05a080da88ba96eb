// The per-user registry store ("registry.json"), which any program of the
// user may have written. The first line of the input is a key path; the rest
// is the store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "platform/registry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ORBWELD_STATE_DIR", FuzzFolder().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzQuestionAndFile input = SplitFuzzInput(FuzzBytes(data, size));
  WriteFuzzFile(FuzzFolder() + "/registry.json", input.file);
  const std::string path = input.question.empty() ? "SOFTWARE\\Orbweld" : std::string(input.question);
  if (const auto key = platform::RegistryKey::Open(path)) {
    (void)key->Read("");
    (void)key->Read("InstallPath");
    (void)key->DeleteValue("Version");
  }
  if (const auto key = platform::RegistryKey::Create(path + "\\Sub")) {
    (void)key->SetText("InstallPath", "/home/player/Games");
    (void)key->SetInteger("Version", 7);
    (void)key->Read("Version");
  }
  (void)platform::DeleteRegistryTree(path);
  return 0;
}
