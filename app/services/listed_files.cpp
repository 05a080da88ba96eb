#include "app/services/listed_files.h"

#include <exception>

#include <json/reader.h>

namespace app {
namespace {

// Nesting well below the reader's limit of 1000 values, which counts the
// list itself when the whole text is read.
constexpr size_t kMaxDepth = 900;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Moves `at` past the comment starting there; false when there is none, or
// it is one the reader might end elsewhere (left to the whole reading).
bool SkipComment(std::string_view text, size_t& at) {
  if (at + 1 >= text.size() || text[at] != '/') return false;
  if (text[at + 1] == '*') {
    const size_t close = text.find("*/", at + 2);
    if (close == std::string_view::npos) return false;
    at = close + 2;
    return true;
  }
  if (text[at + 1] != '/') return false;
  size_t end = text.find_first_of("\r\n", at + 2);
  if (end == std::string_view::npos) {
    at = text.size();
  } else {
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return true;
}

// Blanks and comments, as the reader passes over them between values.
void SkipSpacesAndComments(std::string_view text, size_t& at) {
  for (;;) {
    if (at < text.size() && IsSpace(text[at])) {
      ++at;
    } else if (!SkipComment(text, at)) {
      return;
    }
  }
}

// One past the bracket that closes the object starting at `at`, or npos
// (also when it nests too deep). Whether it is well formed is the reader's
// to say.
size_t ObjectEnd(std::string_view text, size_t at) {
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
      if (++depth > kMaxDepth) return std::string_view::npos;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at + 1;
    }
    ++at;
  }
  return std::string_view::npos;
}

}  // namespace

bool ForEachListedFile(std::string_view text, const std::function<void(const Json::Value&)>& each) {
  try {
    size_t at = 0;
    SkipSpacesAndComments(text, at);
    if (at >= text.size() || text[at] != '[') return false;
    ++at;
    // The reader takes "[]" with blanks inside, not with a comment.
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at < text.size() && text[at] == ']') return true;
    Json::Reader reader(Json::Features::all());
    for (;;) {
      SkipSpacesAndComments(text, at);
      if (at >= text.size() || text[at] != '{') return false;
      const size_t end = ObjectEnd(text, at);
      if (end == std::string_view::npos) return false;
      Json::Value element;
      // Taken only when the reader ends the object exactly where the
      // brackets said: then it reads the same in the whole text.
      if (!reader.parse(text.data() + at, text.data() + end, element, false) || !element.isObject() ||
          element.getOffsetStart() != 0 || element.getOffsetLimit() != static_cast<ptrdiff_t>(end - at)) {
        return false;
      }
      each(element);
      at = end;
      SkipSpacesAndComments(text, at);
      if (at >= text.size()) return false;
      // What follows the list is not read.
      if (text[at] == ']') return true;
      if (text[at] != ',') return false;
      ++at;
    }
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace app
