#include "app/services/listed_files.h"

#include <exception>

#include <json/reader.h>

#include "framework/text/json_tokenizer.h"

namespace app {
namespace {

// Nesting well below the reader's limit of 1000 values, which counts the
// list itself when the whole text is read.
constexpr size_t kMaxDepth = 900;

using framework::json_text::JsonMode;
using framework::json_text::JsonTokenizer;

}  // namespace

bool ForEachListedFile(std::string_view text, const std::function<void(const Json::Value&)>& each) {
  try {
    JsonTokenizer tokens(text, JsonMode::kLenient);
    if (tokens.Peek() != '[') return false;
    tokens.Seek(tokens.at() + 1);
    // The reader takes "[]" with blanks inside, not with a comment.
    tokens.SkipBlanks();
    if (tokens.at() < text.size() && text[tokens.at()] == ']') return true;
    Json::Reader reader(Json::Features::all());
    for (;;) {
      if (tokens.Peek() != '{') return false;
      const size_t at = tokens.at();
      const size_t end = tokens.ValueEnd(kMaxDepth);
      if (end == std::string_view::npos) return false;
      Json::Value element;
      // Taken only when the reader ends the object exactly where the
      // brackets said: then it reads the same in the whole text.
      if (!reader.parse(text.data() + at, text.data() + end, element, false) || !element.isObject() ||
          element.getOffsetStart() != 0 || element.getOffsetLimit() != static_cast<ptrdiff_t>(end - at)) {
        return false;
      }
      each(element);
      tokens.Seek(end);
      // What follows the list is not read.
      const char next = tokens.Peek();
      if (next == ']') return true;
      if (next != ',') return false;
      tokens.Seek(tokens.at() + 1);
    }
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace app
