// "error_code.json" as the download stage reads it: any file gives a table
// (perhaps empty) and never throws; every text kept is a non-empty string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "app/stages/error_code_table.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzQuestionAndFile input = SplitFuzzInput(FuzzBytes(data, size));
  std::map<uint32_t, std::string> table;
  app::ReadErrorCodeTable(input.file, std::string(input.question), table);
  for (const auto& [code, text] : table) {
    if (text.empty()) std::abort();
  }
  uint32_t code = 0;
  (void)app::LeadingErrorCode(input.question, code);
  return 0;
}
