#include "engine/answer_lists.h"

#include <vector>

#include "framework/text/json_tokenizer.h"

namespace engine {
namespace {

constexpr std::string_view kListMember = "cos_repo_files";
constexpr std::string_view kGameInfo = "version_info";
constexpr std::string_view kLauncherInfo = "launcher_version_info";

using framework::json_text::JsonMode;
using framework::json_text::JsonTokenizer;
using framework::json_text::TokenKind;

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
  JsonTokenizer tokens(text, JsonMode::kStrict);
  if (tokens.Peek() != '{') return false;
  std::vector<Frame> frames;
  for (;;) {
    const auto token = tokens.Next();
    Frame* top = frames.empty() ? nullptr : &frames.back();
    switch (token.kind) {
      case TokenKind::kObjectOpen:
      case TokenKind::kArrayOpen: {
        const bool object = token.kind == TokenKind::kObjectOpen;
        frames.push_back({object, object, {}});
        break;
      }
      case TokenKind::kObjectClose:
      case TokenKind::kArrayClose:
        if (frames.empty()) return false;
        frames.pop_back();
        if (frames.empty()) return true;  // what follows is the reader's to refuse
        break;
      case TokenKind::kComma:
        if (top != nullptr && top->object) top->expect_key = true;
        break;
      case TokenKind::kString: {
        const std::string_view literal = text.substr(token.begin + 1, token.end - token.begin - 2);
        if (top != nullptr && top->object && top->expect_key) {
          top->key = literal;
          top->expect_key = false;
        } else if (frames.size() == 2 && frames[1].object && frames[1].key == kListMember &&
                   (frames[0].key == kGameInfo || frames[0].key == kLauncherInfo)) {
          literals.push_back({token.begin, token.end - 1, frames[0].key == kLauncherInfo});
        }
        break;
      }
      case TokenKind::kEnd:
      case TokenKind::kInvalid:
        return false;
      default:
        break;  // colons and words (numbers, true, false, null) are passed over
    }
  }
}

// Decodes the literal's escapes as the strict reader does, writing the text
// from its opening quote on when `text` is given; the decoded length, or
// npos when the reader would refuse it.
size_t DecodeLiteral(std::string_view literal_text, const Literal& literal, char* text) {
  return framework::json_text::DecodeString(literal_text.substr(literal.open + 1, literal.close - literal.open - 1),
                                            text == nullptr ? nullptr : text + literal.open);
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
