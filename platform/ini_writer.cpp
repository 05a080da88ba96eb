/*
 * Sets one key of an INI file by reading all its lines, editing the list in memory and writing the
 * whole text back through ReplaceFileContent. WriteProfileString rejects empty names and line
 * breaks, ReadLines supplies the lines, and SetInLines replaces, inserts or appends the entry,
 * with SectionName and IsKeyLine classifying trimmed lines.
 */
#include "platform/ini_writer.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/replace_file.h"

namespace platform {
namespace {

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  // For " \tab=1\r\n" first is 2 and last is 5, giving "ab=1".
  return text.substr(first, last - first + 1);
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The section a line opens, or nothing for any other line.
bool SectionName(const std::string& line, std::string& name) {
  const std::string text = Trim(line);
  if (text.empty() || text[0] != '[') return false;
  const size_t close = text.find(']');
  name = Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

bool IsKeyLine(const std::string& line, const std::string& key) {
  const std::string text = Trim(line);
  if (text.empty() || text[0] == ';') return false;
  // The text before the first '=' is the key; a line without '=' is compared whole.
  return EqualsIgnoringAsciiCase(Trim(text.substr(0, text.find('='))), key);
}

// The file's lines; none for a missing file, nothing when it exists but
// cannot be read whole (writing it back would drop every line of it).
std::optional<std::vector<std::string>> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  // Binary mode keeps the '\r' of CRLF lines; Trim ignores it when matching, and untouched lines
  // are written back with it.
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    std::error_code ignored;
    if (std::filesystem::status(file, ignored).type() == std::filesystem::file_type::not_found) return lines;
    return std::nullopt;
  }
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  if (in.bad()) return std::nullopt;
  return lines;
}

void SetInLines(std::vector<std::string>& lines, const std::string& section, const std::string& key,
                const std::string& value) {
  const std::string entry = key + "=" + value;
  bool in_section = false;
  size_t section_end = 0;  // the index after the section's last non-blank line
  bool found_section = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A byte-order mark belongs to the file, not to the first line's name.
    std::string line = (i == 0 && lines[i].compare(0, 3, "\xEF\xBB\xBF") == 0) ? lines[i].substr(3) : lines[i];
    std::string name;
    if (SectionName(line, name)) {
      // Only the first matching section is searched; the next header after it ends the scan.
      if (found_section && in_section) break;
      in_section = EqualsIgnoringAsciiCase(name, section);
      if (in_section) {
        found_section = true;
        section_end = i + 1;
      }
      continue;
    }
    if (!in_section) continue;
    if (IsKeyLine(line, key)) {
      lines[i] = (i == 0 && line.size() != lines[i].size() ? "\xEF\xBB\xBF" : "") + entry;
      return;
    }
    // Blank lines do not move section_end: for "[a]", "x=1", "", "[b]" a new key goes in at index
    // 2, above the blank line.
    if (!Trim(line).empty()) section_end = i + 1;
  }
  if (found_section) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section_end), entry);
    return;
  }
  // No matching section, also in an empty or new file: the header, spelled as given, and the entry
  // are appended.
  lines.push_back("[" + section + "]");
  lines.push_back(entry);
}

}  // namespace

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
  if (file.empty() || section.empty() || key.empty()) return false;
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  std::optional<std::vector<std::string>> lines = ReadLines(file);
  if (!lines) return false;
  SetInLines(*lines, section, key, value);
  std::string content;
  // Every line gets a "\n", so a last line that lacked one gains it.
  for (const std::string& line : *lines) content += line + "\n";
  return ReplaceFileContent(file, content);
}

}  // namespace platform
