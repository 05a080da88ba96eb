#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

// Passing over a JSON text the way the lenient reader does, without building
// its tree: used to cut a long array into its elements, so that each is read
// on its own. The download engine uses these too, and links nothing of the
// framework: they live in this header.
namespace framework::json_text {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Moves `at` past a comment starting there ("/*" or "//", the latter up to
// its line's end); false when there is none, or a "/*" that does not end
// (left for the reader to refuse).
inline bool SkipComment(std::string_view text, size_t& at) {
  if (at + 1 >= text.size() || text[at] != '/') return false;
  if (text[at + 1] == '*') {
    const size_t close = text.find("*/", at + 2);
    if (close == std::string_view::npos) return false;
    at = close + 2;
    return true;
  }
  if (text[at + 1] == '/') {
    const size_t line_end = text.find_first_of("\r\n", at + 2);
    at = line_end == std::string_view::npos ? text.size() : line_end;
    return true;
  }
  return false;
}

// Moves `at` past blanks and comments, as the reader passes over them
// between values.
inline void SkipBlanksAndComments(std::string_view text, size_t& at) {
  for (;;) {
    if (at < text.size() && IsBlank(text[at])) {
      ++at;
    } else if (!SkipComment(text, at)) {
      return;
    }
  }
}

// One past the bracket that closes the object or array starting at `at`, or
// npos when its brackets do not close or nest deeper than `max_depth`.
// Strings and comments are passed over; whether the value is well formed is
// the reader's to say.
inline size_t ValueEnd(std::string_view text, size_t at, size_t max_depth = std::numeric_limits<size_t>::max()) {
  size_t depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\') ++at;
      }
      if (at >= text.size()) return std::string_view::npos;
    } else if (c == '/' && SkipComment(text, at)) {
      continue;
    } else if (c == '{' || c == '[') {
      if (++depth > max_depth) return std::string_view::npos;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at + 1;
    }
    ++at;
  }
  return std::string_view::npos;
}

}  // namespace framework::json_text
