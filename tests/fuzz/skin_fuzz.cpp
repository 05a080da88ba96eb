// Window skins: XML from the skin folder or archive, built into controls.
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "kit/paint_manager.h"
#include "kit/window/x11_display.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kit::SetHeadless(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::CPaintManagerUI manager;
  (void)manager.LoadSkinFromText(FuzzBytes(data, size));
  return 0;
}
