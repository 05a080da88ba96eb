/*
 * Finds INI values by scanning text line by line on each lookup. FindValueIn parses for both the
 * file functions, which reopen the file per call, and IniDocument, which reads the file once and
 * scans a string stream over its text. The first matching key in a matching section returns at
 * once. A later duplicate, even one in a repeated section of the same name, is therefore never
 * seen.
 */
#include "platform/ini_file.h"

#include <climits>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/ascii_case.h"

namespace platform {
namespace {

// Blanks include CR, which getline leaves on CRLF line ends; all-blank text gives empty.
std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b) { return EqualsIgnoringAsciiCase(a, b); }

// Strips quotes only when both ends carry the same one: "a" gives a, while "a' and a lone quote
// stay as they are.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2) {
    char first = value.front();
    if ((first == '"' || first == '\'') && value.back() == first) {
      return value.substr(1, value.size() - 2);
    }
  }
  return value;
}

std::optional<std::string> FindValueIn(std::istream& in, const std::string& section, const std::string& key) {
  std::string line;
  bool first_line = true;
  bool in_section = false;
  while (std::getline(in, line)) {
    if (first_line && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first_line = false;
    std::string text = Trim(line);
    if (text.empty() || text[0] == ';') continue;
    if (text[0] == '[') {
      // A header without ']' takes the rest of the line as its name; text after ']' is ignored.
      size_t close = text.find(']');
      std::string name = Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      in_section = SameName(name, section);
      continue;
    }
    if (!in_section) continue;
    // A matching name with no '=' counts as the key with an empty value. Example: Key = "x y"
    // gives x y.
    size_t equals = text.find('=');
    std::string name = Trim(text.substr(0, equals));
    if (!SameName(name, key)) continue;
    if (equals == std::string::npos) return std::string();
    return Unquote(Trim(text.substr(equals + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> FindValue(const std::string& file, const std::string& section, const std::string& key) {
  // Binary mode passes bytes unchanged; Trim removes the CRs.
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return FindValueIn(in, section, key);
}

}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& fallback) {
  std::optional<std::string> value = FindValue(file, section, key);
  return value ? *value : fallback;
}

IniDocument IniDocument::Read(const std::string& file) {
  IniDocument document;
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    document.text_ = text.str();
  }
  return document;
}

std::optional<std::string> IniDocument::Find(const std::string& section, const std::string& key) const {
  std::istringstream in(text_);
  return FindValueIn(in, section, key);
}

std::string IniDocument::GetString(const std::string& section, const std::string& key,
                                   const std::string& fallback) const {
  std::optional<std::string> value = Find(section, key);
  return value ? *value : fallback;
}

int ReadProfileInt(const std::string& file, const std::string& section, const std::string& key,
                   int fallback) {
  std::optional<std::string> value = FindValue(file, section, key);
  // An empty value gives the fallback, not 0.
  if (!value || value->empty()) return fallback;
  size_t pos = 0;
  bool negative = false;
  if ((*value)[pos] == '+' || (*value)[pos] == '-') negative = (*value)[pos++] == '-';
  long long number = 0;
  // Reads digits up to the first non-digit, so no digits give 0. The loop stops once past
  // INT_MAX+1, so long long never overflows: '-2147483648' gives INT_MIN, and '99999999999' breaks
  // early and saturates to INT_MAX.
  while (pos < value->size() && (*value)[pos] >= '0' && (*value)[pos] <= '9') {
    number = number * 10 + ((*value)[pos++] - '0');
    if (number > static_cast<long long>(INT_MAX) + 1) break;  // saturate below
  }
  if (negative) number = -number;
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

}  // namespace platform
