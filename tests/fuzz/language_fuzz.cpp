// Language files: XML texts by identifier.
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "kit/language/language_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::LanguageTable table;
  if (table.LoadFromText(FuzzBytes(data, size))) (void)table.Text("title");
  return 0;
}
