/*
 * Turns what a run leaves on disk into values a test can check. ReadLogLines collects the .log
 * files of a folder, decodes each through Utf16LeToUtf8 and AppendUtf8, and splits the text into
 * lines, which LinesWith and FirstMissingInOrder then search. ParseJson underlies both JSON
 * readers, so a file that does not parse comes back as a null value.
 */
#include "whole_run/support/run_records.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/temp_folder.h"

namespace whole_run {
namespace {

// Picks one to four bytes by the code point's range; for example U+00E9 gives 0xC3 (0xC0 | 0xE9 >>
// 6) then 0xA9 (0x80 | 0x29).
void AppendUtf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// UTF-16LE to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const std::string& bytes) {
  std::string text;
  // Two bytes make one unit, low byte first; an odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
    // A high surrogate is joined only with a following low one: D83D then DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, and i skips the second unit.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
    // Only a mark at the very start is dropped; a later U+FEFF is kept in the text.
    if (unit == 0xFEFF && text.empty()) continue;  // the byte-order mark
    AppendUtf8(unit, text);
  }
  return text;
}

}  // namespace

std::vector<std::string> ReadLogLines(const std::string& logs_folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A missing folder sets `error` and yields no entries, so the result is empty rather than an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(logs_folder, error)) {
    if (entry.path().extension() == ".log") files.push_back(entry.path());
  }
  // Directory iteration has no set order, so the paths are sorted.
  std::sort(files.begin(), files.end());
  std::vector<std::string> lines;
  for (const std::filesystem::path& file : files) {
    std::istringstream stream(Utf16LeToUtf8(ReadFileBytes(file)));
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
               [&](const std::string& line) { return line.find(part) != std::string::npos; });
  return found;
}

std::string FirstMissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& milestones) {
  auto line = lines.begin();
  for (const std::string& milestone : milestones) {
    // Each search starts after the line the previous milestone matched, so one line never serves
    // two milestones: lines {"a b", "c"} with milestones {"a", "b"} give "b".
    line = std::find_if(line, lines.end(), [&](const std::string& l) { return l.find(milestone) != std::string::npos; });
    if (line == lines.end()) return milestone;
    ++line;
  }
  return {};
}

Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return Json::Value();
  } catch (const std::exception&) {
    return Json::Value();
  }
  return value;
}

Json::Value ReadJsonFile(const std::string& path) { return ParseJson(ReadFileBytes(path)); }

std::vector<Json::Value> ReadJsonLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<Json::Value> values;
  for (std::string line; std::getline(in, line);) {
    // Blank lines are skipped, but a line that does not parse still adds a null value.
    if (!line.empty()) values.push_back(ParseJson(line));
  }
  return values;
}

}  // namespace whole_run
