/*
 * Parses a registry export in UTF-16LE with a byte-order mark. The bytes are decoded to UTF-8 and
 * split into lines. The lines are then read in order: a header line, key lines of the current-user
 * hive, and quoted text values, each value added to the last key read. ImportRegistryFile reads
 * the file, parses it and passes every key to WriteRegistryTexts in one write. A parse failure
 * writes nothing and reports the first bad line by number through why, when why is given.
 */
#include "platform/registry_file.h"

#include <fstream>
#include <iterator>

#include "platform/registry.h"
#include "platform/utf8_text.h"

namespace platform {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHivePrefix = "HKEY_CURRENT_USER\\";

// UTF-16LE after the byte-order mark, as UTF-8; a lone surrogate becomes
// U+FFFD. Nothing without the mark or with an odd number of bytes.
std::optional<std::string> DecodeUtf16Le(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(bytes.size() / 2);
  auto unit = [&bytes](size_t i) {
    // The low byte comes first: bytes 0x41 then 0x00 make the unit 0x0041.
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  for (size_t i = 2; i < bytes.size(); i += 2) {
    const char16_t first = unit(i);
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (first >= 0xD800 && first < 0xDC00 && i + 2 < bytes.size()) {
      const char16_t second = unit(i + 2);
      if (second >= 0xDC00 && second < 0xE000) {
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (second - 0xDC00));
        i += 2;
        continue;
      }
    }
    // Any surrogate not consumed as part of a pair, high or low, becomes U+FFFD.
    AppendUtf8(out, (first >= 0xD800 && first < 0xE000) ? 0xFFFD : first);
  }
  return out;
}

// Lines ended by a lone CR, a LF, CR LF or CR CR LF.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = ++i;
    } else if (text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      // The longest ending is tried first, so "a\r\r\nb" gives two lines rather than a blank one
      // between them.
      if (text.substr(i, 3) == "\r\r\n") {
        i += 3;
      } else if (text.substr(i, 2) == "\r\n") {
        i += 2;
      } else {
        i += 1;
      }
      start = i;
    } else {
      ++i;
    }
  }
  // A final line without an ending is kept; a text ending in a line break adds no empty last line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A quoted text at the start of `text` with its escapes undone; `text` moves
// past the closing quote. Nothing when it does not read.
std::optional<std::string> TakeQuoted(std::string_view& text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\') {
      if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return std::nullopt;
      out.push_back(text[++i]);
      continue;
    }
    out.push_back(c);
  }
  // Reaching the end without a closing quote fails.
  return std::nullopt;
}

std::optional<RegistryFileValue> ReadValueLine(std::string_view line) {
  RegistryFileValue value;
  // "@" stands for the default value, which keeps an empty name; a quoted name must not be empty.
  if (!line.empty() && line.front() == '@') {
    line.remove_prefix(1);
  } else {
    auto name = TakeQuoted(line);
    if (!name || name->empty()) return std::nullopt;
    value.name = std::move(*name);
  }
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '=') return std::nullopt;
  line = TrimBlanks(line.substr(1));
  auto data = TakeQuoted(line);
  // Only blanks may follow the data, so "x"="a" junk is refused.
  if (!data || !TrimBlanks(line).empty()) return std::nullopt;
  value.data = std::move(*data);
  return value;
}

std::optional<std::string> ReadKeyLine(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  const std::string_view inside = line.substr(1, line.size() - 2);
  if (inside.substr(0, kHivePrefix.size()) != kHivePrefix) return std::nullopt;
  const std::string_view path = inside.substr(kHivePrefix.size());
  // Empty components are refused: a leading, trailing or doubled backslash fails the line.
  if (path.empty() || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(path);
}

void SetWhy(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
}

}  // namespace

std::optional<std::vector<RegistryFileKey>> ReadRegistryFile(std::string_view bytes, std::string* why) {
  const std::optional<std::string> text = DecodeUtf16Le(bytes);
  if (!text) {
    SetWhy(why, "not UTF-16LE text with a byte-order mark");
    return std::nullopt;
  }
  std::vector<RegistryFileKey> keys;
  bool header_seen = false;
  size_t number = 0;
  // number counts blank lines too, one for each line SplitLines returns.
  for (std::string_view line : SplitLines(*text)) {
    ++number;
    line = TrimBlanks(line);
    if (line.empty()) continue;
    // The first non-blank line must be the header; blank lines before it are allowed.
    if (!header_seen) {
      if (line != kHeader) {
        SetWhy(why, "line " + std::to_string(number) + ": no registry file header");
        return std::nullopt;
      }
      header_seen = true;
      continue;
    }
    if (line.front() == '[') {
      auto path = ReadKeyLine(line);
      if (!path) {
        SetWhy(why, "line " + std::to_string(number) + ": not a key of the current user's hive");
        return std::nullopt;
      }
      keys.push_back(RegistryFileKey{std::move(*path), {}});
      continue;
    }
    auto value = ReadValueLine(line);
    // A value line before any key line fails, since there is no key to hold it.
    if (!value || keys.empty()) {
      SetWhy(why, "line " + std::to_string(number) + ": not a text value of a key");
      return std::nullopt;
    }
    keys.back().values.push_back(std::move(*value));
  }
  // A text with only blank lines, or nothing after the mark, fails here.
  if (!header_seen) {
    SetWhy(why, "no registry file header");
    return std::nullopt;
  }
  return keys;
}

bool ImportRegistryFile(const std::string& path, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetWhy(why, "cannot open " + path);
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a read error stops here; an empty file passes on and fails in DecodeUtf16Le for lack of
  // the mark.
  if (in.bad()) {
    SetWhy(why, "cannot read " + path);
    return false;
  }
  const auto keys = ReadRegistryFile(bytes, why);
  if (!keys) return false;
  if (!WriteRegistryTexts(*keys)) {
    SetWhy(why, "cannot write the registry store");
    return false;
  }
  return true;
}

}  // namespace platform
