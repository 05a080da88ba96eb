// INI settings files. The first line of the input is "section/key" to look
// up; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzQuestionAndFile input = SplitFuzzInput(FuzzBytes(data, size));
  const std::string path = FuzzFolder() + "/settings.ini";
  WriteFuzzFile(path, input.file);
  const size_t slash = input.question.find('/');
  const std::string section(input.question.substr(0, slash));
  const std::string key(slash == std::string_view::npos ? "" : input.question.substr(slash + 1));
  (void)platform::ReadProfileString(path, section, key, "fallback");
  (void)platform::ReadProfileInt(path, section, key, 7);
  (void)platform::ReadProfileString(path, "Default", "WriteToLogFile", "");
  return 0;
}
