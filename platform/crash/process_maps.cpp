/*
 * Reads a process's /proc maps file into fixed module-level storage and splits it into mappings
 * that point back into that text. Read builds the path, empties the map, reads whole lines and
 * passes them to Parse. Parse feeds each line to AddLine, and Find then searches the parsed
 * mappings in order. Because g_text and g_mappings are shared, every ProcessMaps sees the mappings
 * of the most recent Read or Parse.
 */
#include "platform/crash/process_maps.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/crash/signal_safe_text.h"

namespace platform {
namespace {

constexpr size_t kTextStorage = 1024 * 1024;
constexpr size_t kMaxMappings = 16 * 1024;
char g_text[kTextStorage];
MemoryMapping g_mappings[kMaxMappings];

// Accepts upper and lower case, stops at the first non-digit and leaves `text` there; false when
// no digit was read.
bool ParseHex(const char*& text, const char* end, uint64_t* value) {
  uint64_t result = 0;
  const char* start = text;
  for (; text < end; ++text) {
    char c = *text;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    result = (result << 4) | static_cast<uint64_t>(digit);
  }
  *value = result;
  return text != start;
}

void SkipSpaces(const char*& text, const char* end) {
  while (text < end && *text == ' ') ++text;
}

void SkipField(const char*& text, const char* end) {
  while (text < end && *text != ' ') ++text;
  SkipSpaces(text, end);
}

// Reads the whole file; a file larger than the storage keeps its complete
// first lines.
size_t ReadWholeLines(int fd, char* storage, size_t capacity) {
  size_t filled = 0;
  while (filled < capacity) {
    ssize_t got = read(fd, storage + filled, capacity - filled);
    if (got <= 0) return filled;
    filled += static_cast<size_t>(got);
  }
  while (filled > 0 && storage[filled - 1] != '\n') --filled;
  return filled;
}

}  // namespace

bool ProcessMaps::Read(pid_t pid) {
  char path[64] = "/proc/";
  char number[24];
  FormatDecimal(static_cast<uint64_t>(pid), number, sizeof(number));
  AppendText(path, sizeof(path), number);
  AppendText(path, sizeof(path), "/maps");
  // Empties the map first, so a failed open leaves an empty map rather than the previous one.
  Parse(g_text, 0);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t length = ReadWholeLines(fd, g_text, kTextStorage);
  close(fd);
  Parse(g_text, length);
  return true;
}

void ProcessMaps::Parse(const char* text, size_t length) {
  text_ = text;
  text_length_ = length;
  mappings_ = g_mappings;
  count_ = 0;
  size_t line_start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    AddLine(text + line_start, text + i);
    line_start = i + 1;
  }
  // A last line without a newline still counts.
  if (line_start < length) AddLine(text + line_start, text + length);
}

// "start-end perms offset dev inode   path"
void ProcessMaps::AddLine(const char* line, const char* end) {
  if (count_ == kMaxMappings) return;
  MemoryMapping mapping;
  const char* p = line;
  // Malformed lines, including empty or reversed ranges, are skipped.
  if (!ParseHex(p, end, &mapping.start) || p >= end || *p != '-') return;
  ++p;
  if (!ParseHex(p, end, &mapping.end) || mapping.end <= mapping.start) return;
  SkipSpaces(p, end);
  // The permission field needs four characters, as in r-xp: read at 0, execute at 2.
  if (end - p < 4) return;
  mapping.readable = p[0] == 'r';
  mapping.executable = p[2] == 'x';
  SkipField(p, end);
  if (!ParseHex(p, end, &mapping.offset)) return;
  SkipSpaces(p, end);
  SkipField(p, end);  // device
  SkipField(p, end);  // inode
  // Everything after the inode and its padding spaces, up to the line's end, is the path. Example:
  // "7f00-7f80 r-xp 00001000 08:01 123   /lib/a.so" gives path /lib/a.so of length 9; an anonymous
  // mapping gives length 0.
  mapping.path = p;
  mapping.path_length = static_cast<size_t>(end - p);
  g_mappings[count_++] = mapping;
}

// Linear scan that returns the first mapping whose half-open range holds the address.
const MemoryMapping* ProcessMaps::Find(uint64_t address) const {
  for (size_t i = 0; i < count_; ++i) {
    if (address >= mappings_[i].start && address < mappings_[i].end) return &mappings_[i];
  }
  return nullptr;
}

}  // namespace platform
