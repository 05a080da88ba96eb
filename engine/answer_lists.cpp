#include "engine/answer_lists.h"

#include <cstdint>
#include <vector>

namespace engine {
namespace {

constexpr std::string_view kListMember = "cos_repo_files";
constexpr std::string_view kGameInfo = "version_info";
constexpr std::string_view kLauncherInfo = "launcher_version_info";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The index of the quote that ends the string literal opening at `at`, as
// the reader finds it (a backslash passes over the next character); npos
// when it does not end.
size_t LiteralEnd(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

struct Literal {
  size_t open = 0;   // its opening quote
  size_t close = 0;  // its closing quote
  bool launcher = false;
};

// An open object or array while the text is walked.
struct Frame {
  bool object = false;
  bool expect_key = false;
  std::string_view key;  // the member being read, as written
};

// The literals of the two lists, found by walking the tokens of the text;
// false when the text does not open as an object or its brackets do not
// close (the reader will say what is wrong), and when it holds a comment:
// the reader passes over one in places, and quotes or brackets inside it
// must not be taken for the answer's own.
bool FindListLiterals(std::string_view text, std::vector<Literal>& literals) {
  std::vector<Frame> frames;
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at >= text.size() || text[at] != '{') return false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (IsSpace(c) || c == ':') continue;
    Frame* top = frames.empty() ? nullptr : &frames.back();
    if (c == '{' || c == '[') {
      frames.push_back({c == '{', c == '{', {}});
    } else if (c == '}' || c == ']') {
      if (frames.empty()) return false;
      frames.pop_back();
      if (frames.empty()) return true;  // what follows is the reader's to refuse
    } else if (c == '/') {
      return false;
    } else if (c == ',') {
      if (top != nullptr && top->object) top->expect_key = true;
    } else if (c == '"') {
      const size_t close = LiteralEnd(text, at);
      if (close == std::string_view::npos) return false;
      if (top != nullptr && top->object && top->expect_key) {
        top->key = text.substr(at + 1, close - at - 1);
        top->expect_key = false;
      } else if (frames.size() == 2 && frames[1].object && frames[1].key == kListMember &&
                 (frames[0].key == kGameInfo || frames[0].key == kLauncherInfo)) {
        literals.push_back({at, close, frames[0].key == kLauncherInfo});
      }
      at = close;
    }
    // Numbers, true, false and null are passed over a character at a time.
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the four hex digits at `at` (moving past them); false when they are not.
bool ReadUnit(std::string_view text, size_t& at, size_t end, unsigned& unit) {
  if (end - at < 4) return false;
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexValue(text[at++]);
    if (digit < 0) return false;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

// Appends `code` in UTF-8 at `out`, as the reader writes a \u escape.
void PutUtf8(char* text, size_t& out, unsigned code) {
  if (code <= 0x7F) {
    text[out++] = static_cast<char>(code);
  } else if (code <= 0x7FF) {
    text[out++] = static_cast<char>(0xC0 | (code >> 6));
    text[out++] = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code <= 0xFFFF) {
    text[out++] = static_cast<char>(0xE0 | (code >> 12));
    text[out++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text[out++] = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text[out++] = static_cast<char>(0xF0 | (code >> 18));
    text[out++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text[out++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text[out++] = static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes the literal's escapes as the strict reader does, writing the text
// from its opening quote on (never ahead of what is read) when `text` is
// given; the decoded length, or npos when the reader would refuse it.
size_t DecodeLiteral(std::string_view literal_text, const Literal& literal, char* text) {
  size_t out = literal.open;
  size_t at = literal.open + 1;
  const size_t end = literal.close;
  char scratch[4];
  while (at < end) {
    const char c = literal_text[at++];
    if (c != '\\') {
      if (text != nullptr) text[out] = c;
      ++out;
      continue;
    }
    if (at == end) return std::string_view::npos;
    const char escape = literal_text[at++];
    char plain = 0;
    switch (escape) {
      case '"':
      case '/':
      case '\\':
        plain = escape;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        unsigned code = 0;
        if (!ReadUnit(literal_text, at, end, code)) return std::string_view::npos;
        if (code >= 0xD800 && code <= 0xDBFF) {
          // A high surrogate takes the next escape as its low half (the
          // reader does not check that it is one).
          unsigned low = 0;
          if (end - at < 6 || literal_text[at] != '\\' || literal_text[at + 1] != 'u') return std::string_view::npos;
          at += 2;
          if (!ReadUnit(literal_text, at, end, low)) return std::string_view::npos;
          code = 0x10000 + ((code & 0x3FF) << 10) + (low & 0x3FF);
        }
        size_t length = 0;
        PutUtf8(scratch, length, code);
        for (size_t i = 0; i < length; ++i) {
          if (text != nullptr) text[out] = scratch[i];
          ++out;
        }
        continue;
      }
      default:
        return std::string_view::npos;
    }
    if (text != nullptr) text[out] = plain;
    ++out;
  }
  return out - literal.open;
}

}  // namespace

AnswerLists SplitAnswerLists(std::string& text) {
  AnswerLists lists;
  std::vector<Literal> literals;
  if (!FindListLiterals(text, literals) || literals.empty()) return lists;
  // Every literal is checked before any is changed.
  for (const Literal& literal : literals) {
    if (DecodeLiteral(text, literal, nullptr) == std::string_view::npos) {
      lists.outcome = AnswerLists::Outcome::kInvalid;
      return lists;
    }
  }
  size_t from = 0;
  for (const Literal& literal : literals) {
    lists.rest.append(text, from, literal.open - from);
    lists.rest += "\"\"";
    from = literal.close + 1;
  }
  lists.rest.append(text, from, std::string::npos);
  for (const Literal& literal : literals) {
    const size_t length = DecodeLiteral(text, literal, text.data());
    // A member given twice is refused by the reader; the last one stands here.
    (literal.launcher ? lists.launcher : lists.game) = std::string_view(text).substr(literal.open, length);
  }
  lists.outcome = AnswerLists::Outcome::kSplit;
  return lists;
}

}  // namespace engine
