#include "app/services/listed_files.h"

#include <exception>

#include <json/reader.h>

#include "framework/text/json_text_scan.h"

namespace app {
namespace {

// Nesting well below the reader's limit of 1000 values, which counts the
// list itself when the whole text is read.
constexpr size_t kMaxDepth = 900;

using framework::json_text::IsBlank;
using framework::json_text::SkipBlanksAndComments;
using framework::json_text::ValueEnd;

}  // namespace

bool ForEachListedFile(std::string_view text, const std::function<void(const Json::Value&)>& each) {
  try {
    size_t at = 0;
    SkipBlanksAndComments(text, at);
    if (at >= text.size() || text[at] != '[') return false;
    ++at;
    // The reader takes "[]" with blanks inside, not with a comment.
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at < text.size() && text[at] == ']') return true;
    Json::Reader reader(Json::Features::all());
    for (;;) {
      SkipBlanksAndComments(text, at);
      if (at >= text.size() || text[at] != '{') return false;
      const size_t end = ValueEnd(text, at, kMaxDepth);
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
      SkipBlanksAndComments(text, at);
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
