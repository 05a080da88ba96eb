#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

#include "platform/utf8_text.h"

// The tokens of a JSON text as JsonCpp's readers cut it, without building a
// tree: the walkers that find the answer's lists in its text or read a long
// list one element at a time see exactly the blanks, comments, strings and
// brackets the reader sees. The strict mode takes no comment (a '/' is an
// error); the lenient mode passes over comments where they end for the
// reader. What may follow what is each walker's to say, and whether a word
// (a number, true, false, null or anything else between the marks) is well
// formed is the reader's. Header-only: the download engine uses it too, and
// links nothing of the framework.
namespace framework::json_text {

enum class JsonMode { kStrict, kLenient };

enum class TokenKind {
  kObjectOpen,
  kObjectClose,
  kArrayOpen,
  kArrayClose,
  kComma,
  kColon,
  kString,   // from its opening quote to one past its closing quote
  kWord,     // a run of bytes that are no mark, blank, quote or '/'
  kEnd,      // the text's end, or a NUL byte, which the reader takes for it
  kInvalid,  // a string or comment that does not end, or any '/' when strict
};

struct JsonToken {
  TokenKind kind = TokenKind::kEnd;
  size_t begin = 0;
  size_t end = 0;
};

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One past the quote that closes the string whose opening quote is at `at`
// (a backslash passes over the next byte); npos when it does not close.
inline size_t StringEnd(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// One past the comment starting at `at` ("/*" or "//", the latter up to and
// with its line's end), as the reader ends it; npos when there is none or it
// does not end. The reader ends a "/*" at the first "*/" after it, and one
// without it at the text's end when the last byte is a '/'.
inline size_t CommentEnd(std::string_view text, size_t at) {
  if (at + 1 >= text.size() || text[at] != '/') return std::string_view::npos;
  if (text[at + 1] == '*') {
    const size_t close = text.find("*/", at + 2);
    if (close != std::string_view::npos) return close + 2;
    return at + 2 < text.size() && text.back() == '/' ? text.size() : std::string_view::npos;
  }
  if (text[at + 1] != '/') return std::string_view::npos;
  size_t end = text.find_first_of("\r\n", at + 2);
  if (end == std::string_view::npos) return text.size();
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
  return end + 1;
}

class JsonTokenizer {
 public:
  JsonTokenizer(std::string_view text, JsonMode mode, size_t at = 0) : text_(text), mode_(mode), at_(at) {}

  std::string_view text() const { return text_; }
  size_t at() const { return at_; }
  void Seek(size_t at) { at_ = at; }

  // Passes over blanks only: the reader looks for an empty array's closing
  // bracket, and for one after a last comma, past blanks alone.
  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
  }

  // Passes over blanks and, in the lenient mode, comments, as the reader does
  // before a value; stops at a comment that does not end.
  void SkipSpace() {
    for (;;) {
      SkipBlanks();
      if (mode_ == JsonMode::kStrict) return;
      const size_t end = CommentEnd(text_, at_);
      if (end == std::string_view::npos) return;
      at_ = end;
    }
  }

  // The first byte of the next token (after SkipSpace), or 0 at the end.
  char Peek() {
    SkipSpace();
    return at_ < text_.size() ? text_[at_] : '\0';
  }

  JsonToken Next() {
    SkipSpace();
    JsonToken token{TokenKind::kEnd, at_, at_};
    if (at_ >= text_.size()) return token;
    token.kind = KindOf(text_[at_]);
    if (token.kind == TokenKind::kEnd) return token;
    if (token.kind == TokenKind::kString) {
      const size_t end = StringEnd(text_, at_);
      if (end == std::string_view::npos) return Invalid(token);
      at_ = end;
    } else if (token.kind == TokenKind::kWord) {
      while (at_ < text_.size() && KindOf(text_[at_]) == TokenKind::kWord) ++at_;
    } else if (token.kind == TokenKind::kInvalid) {
      return Invalid(token);
    } else {
      ++at_;
    }
    token.end = at_;
    return token;
  }

  // For an object or array opening at `at()`: one past its closing bracket,
  // counting brackets (strings and, when lenient, comments passed over), or
  // npos when its brackets do not close, nest deeper than `max_depth` or a
  // token does not end. Whether the value is well formed is the reader's to
  // say; the position is left where the walk stopped.
  size_t ValueEnd(size_t max_depth = std::numeric_limits<size_t>::max()) {
    size_t depth = 0;
    for (;;) {
      const JsonToken token = Next();
      switch (token.kind) {
        case TokenKind::kObjectOpen:
        case TokenKind::kArrayOpen:
          if (++depth > max_depth) return std::string_view::npos;
          break;
        case TokenKind::kObjectClose:
        case TokenKind::kArrayClose:
          if (--depth == 0) return token.end;
          break;
        case TokenKind::kEnd:
        case TokenKind::kInvalid:
          return std::string_view::npos;
        default:
          break;
      }
    }
  }

 private:
  TokenKind KindOf(char c) const {
    switch (c) {
      case '{':
        return TokenKind::kObjectOpen;
      case '}':
        return TokenKind::kObjectClose;
      case '[':
        return TokenKind::kArrayOpen;
      case ']':
        return TokenKind::kArrayClose;
      case ',':
        return TokenKind::kComma;
      case ':':
        return TokenKind::kColon;
      case '"':
        return TokenKind::kString;
      case '/':
        return TokenKind::kInvalid;  // a comment that SkipSpace left, or any when strict
      case '\0':
        return TokenKind::kEnd;
      default:
        return IsBlank(c) ? TokenKind::kEnd : TokenKind::kWord;  // a blank ends a word
    }
  }

  JsonToken Invalid(JsonToken token) {
    token.kind = TokenKind::kInvalid;
    token.end = at_;
    return token;
  }

  std::string_view text_;
  JsonMode mode_;
  size_t at_;
};

// The bytes a string's text (between its quotes) decodes to, as the reader
// decodes its escapes (a \u escape as UTF-8; a high surrogate takes the next
// \u escape as its low half, unchecked, as the reader does); written to
// `out` when given, which may be where `literal` starts (never ahead of what
// is read). npos when the reader refuses an escape.
inline size_t DecodeString(std::string_view literal, char* out) {
  const auto hex_unit = [&literal](size_t& at, unsigned& unit) {
    if (literal.size() - at < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = literal[at++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
  };
  size_t written = 0;
  const auto put = [&](char c) {
    if (out != nullptr) out[written] = c;
    ++written;
  };
  size_t at = 0;
  while (at < literal.size()) {
    const char c = literal[at++];
    if (c != '\\') {
      put(c);
      continue;
    }
    if (at == literal.size()) return std::string_view::npos;
    const char escape = literal[at++];
    switch (escape) {
      case '"':
      case '/':
      case '\\':
        put(escape);
        break;
      case 'b':
        put('\b');
        break;
      case 'f':
        put('\f');
        break;
      case 'n':
        put('\n');
        break;
      case 'r':
        put('\r');
        break;
      case 't':
        put('\t');
        break;
      case 'u': {
        unsigned code = 0;
        if (!hex_unit(at, code)) return std::string_view::npos;
        if (code >= 0xD800 && code <= 0xDBFF) {
          unsigned low = 0;
          if (literal.size() - at < 6 || literal[at] != '\\' || literal[at + 1] != 'u') return std::string_view::npos;
          at += 2;
          if (!hex_unit(at, low)) return std::string_view::npos;
          code = 0x10000 + ((code & 0x3FF) << 10) + (low & 0x3FF);
        }
        char bytes[platform::kMaxUtf8Bytes];
        const size_t length = platform::EncodeUtf8(code, bytes);
        for (size_t i = 0; i < length; ++i) put(bytes[i]);
        break;
      }
      default:
        return std::string_view::npos;
    }
  }
  return written;
}

}  // namespace framework::json_text
