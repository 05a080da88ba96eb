#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Files for the fuzz programs whose parsers read files rather than text: one
// private folder per process, removed when the process ends normally.

// The folder; created on first use. Aborts when it cannot be created, since
// no input could reach the parser.
const std::string& FuzzFolder();

// Replaces `path` with the bytes; aborts when they cannot be written.
void WriteFuzzFile(const std::string& path, std::string_view bytes);

inline std::string_view FuzzBytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at its first line feed: the first line picks what to ask
// (a key, a section), the rest is the file. Without a line feed all of it is
// the file.
struct FuzzQuestionAndFile {
  std::string_view question;
  std::string_view file;
};
FuzzQuestionAndFile SplitFuzzInput(std::string_view bytes);
