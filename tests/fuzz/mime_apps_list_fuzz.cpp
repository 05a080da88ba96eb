// The player's own "mimeapps.list" as registering a link handler rewrites it
// (INI writer): the first line of the input is the scheme (when it is one of
// up to 64 characters; "orbweld" otherwise), the rest is the list. The registration succeeds; every
// line of the list it does not change is kept byte for byte and in order, and
// the change is one line (the type's, replaced or added to its section) or the
// section and that line at the end; the type's handlers then start with ours,
// and every handler named before is still named. (A list whose last line has
// no line feed gets one.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_files.h"
#include "platform/ascii_case.h"
#include "platform/desktop_registration.h"
#include "platform/ini_file.h"

namespace {

constexpr char kSection[] = "Default Applications";
constexpr size_t kLongestScheme = 64;

std::string ConfigFolder() { return FuzzFolder() + "/config"; }
std::string ListPath() { return ConfigFolder() + "/mimeapps.list"; }

// The lines as a reader of text lines sees them: a line feed ends each, the
// last may have none.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether `after` is `before` with at most one line replaced or added, or
// with two added at the end.
bool ChangedOneLine(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after) {
  size_t same_start = 0;
  while (same_start < before.size() && same_start < after.size() && before[same_start] == after[same_start]) {
    ++same_start;
  }
  size_t same_end = 0;
  while (same_end < before.size() - same_start && same_end < after.size() - same_start &&
         before[before.size() - 1 - same_end] == after[after.size() - 1 - same_end]) {
    ++same_end;
  }
  const size_t removed = before.size() - same_start - same_end;
  const size_t added = after.size() - same_start - same_end;
  if (added <= 1 && removed <= added) return true;
  return removed == 0 && added == 2 && same_end == 0;
}

std::vector<std::string_view> Handlers(std::string_view value) {
  std::vector<std::string_view> handlers;
  for (size_t at = 0; at <= value.size();) {
    size_t end = value.find(';', at);
    if (end == std::string_view::npos) end = value.size();
    if (end > at) handlers.push_back(value.substr(at, end - at));
    at = end + 1;
  }
  return handlers;
}

bool Names(const std::vector<std::string_view>& handlers, std::string_view handler) {
  for (const std::string_view named : handlers) {
    if (named == handler) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1);
  setenv("XDG_DATA_HOME", (FuzzFolder() + "/data").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzQuestionAndFile input = SplitFuzzInput(FuzzBytes(data, size));
  // The scheme is the program's own; a name too long for a file name would
  // fail the entry, not the list.
  const bool own_scheme = platform::IsUriScheme(input.question) && input.question.size() <= kLongestScheme;
  const std::string scheme = own_scheme ? std::string(input.question) : "orbweld";
  std::error_code ignored;
  std::filesystem::create_directories(ConfigFolder(), ignored);
  WriteFuzzFile(ListPath(), input.file);
  const std::string type = "x-scheme-handler/" + platform::ToAsciiLowerCase(scheme);
  const std::string handler = "orbweld-" + platform::ToAsciiLowerCase(scheme) + ".desktop";
  const std::string value_before = platform::ReadProfileString(ListPath(), kSection, type, "");

  if (!platform::RegisterUrlSchemeHandler(scheme, "Orbweld", {"/usr/games/orbweld"})) {
    // Only a carriage return inside the handlers named before stops the
    // writer (it would end the line there), and then the list stays as it was.
    if (value_before.find('\r') == std::string::npos || ReadFile(ListPath()) != input.file) __builtin_trap();
    return 0;
  }
  const std::string written = ReadFile(ListPath());
  if (written.empty() || written.back() != '\n') __builtin_trap();
  if (!ChangedOneLine(Lines(input.file), Lines(written))) __builtin_trap();
  const std::string value_after = platform::ReadProfileString(ListPath(), kSection, type, "");
  const std::vector<std::string_view> handlers = Handlers(value_after);
  if (handlers.empty() || handlers.front() != handler) __builtin_trap();
  for (const std::string_view named : Handlers(value_before)) {
    if (!Names(handlers, named)) __builtin_trap();
  }
  return 0;
}
