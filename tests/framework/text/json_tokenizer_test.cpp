/*
 * Tests the JSON text helpers against the JsonCpp reader's behaviour. It covers where CommentEnd
 * ends a comment, how the tokenizer treats comments in lenient and strict mode, where ValueEnd
 * finds a value's end under a depth limit, and how DecodeString unescapes a string literal. kNone,
 * the string_view npos, marks no end found or a refused literal.
 */
#include "framework/text/json_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using framework::json_text::CommentEnd;
using framework::json_text::DecodeString;
using framework::json_text::JsonMode;
using framework::json_text::JsonTokenizer;
using framework::json_text::TokenKind;

constexpr size_t kNone = std::string_view::npos;

// JsonCpp ends a "/*" comment at the first "*/" after it, and at the text's
// end when its last byte is a '/'; a "//" comment with its line's end.
TEST(JsonTokenizer, EndsACommentWhereTheReaderDoes) {
  const struct {
    std::string_view text;
    size_t end;
  } cases[] = {
      {"/**/x", 4},   {"/* a */ x", 7}, {"/*/ */", 6},  {"/*/", 3},     {"/* a /", 6}, {"/* a", kNone}, {"/*", kNone},
      {"/**", kNone}, {"// a\r\nx", 6}, {"// a\rx", 5}, {"// a\nx", 5}, {"// a", 4},   {"/x", kNone},   {"/", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(CommentEnd(c.text, 0), c.end);
  }
}

// Collects token kinds up to and including the first kEnd or kInvalid.
std::vector<TokenKind> Kinds(std::string_view text, JsonMode mode) {
  JsonTokenizer tokens(text, mode);
  std::vector<TokenKind> kinds;
  for (;;) {
    kinds.push_back(tokens.Next().kind);
    if (kinds.back() == TokenKind::kEnd || kinds.back() == TokenKind::kInvalid) return kinds;
  }
}

TEST(JsonTokenizer, PassesOverCommentsOnlyWhenLenient) {
  using enum TokenKind;
  const std::string_view text = "[-1.5e3, \"a\\\"b\" /* c */ ,true]";
  EXPECT_EQ(Kinds(text, JsonMode::kLenient),
            (std::vector{kArrayOpen, kWord, kComma, kString, kComma, kWord, kArrayClose, kEnd}));
  // In strict mode the comment itself is the invalid token, so the kinds stop right after the
  // string.
  EXPECT_EQ(Kinds(text, JsonMode::kStrict), (std::vector{kArrayOpen, kWord, kComma, kString, kInvalid}));
  // The reader takes a NUL byte for the text's end.
  EXPECT_EQ(Kinds(std::string_view("{}\0x", 4), JsonMode::kLenient), (std::vector{kObjectOpen, kObjectClose, kEnd}));
  // An unclosed string or an unclosed comment yields kInvalid, not kEnd.
  EXPECT_EQ(Kinds("[\"a", JsonMode::kLenient), (std::vector{kArrayOpen, kInvalid}));
  EXPECT_EQ(Kinds("1 /* no end", JsonMode::kLenient), (std::vector{kWord, kInvalid}));
}

TEST(JsonTokenizer, FindsWhereAValueEnds) {
  // ValueEnd returns the offset just past the value's closing bracket. Brackets inside strings,
  // and inside comments in lenient mode, do not count. Nesting deeper than max_depth gives kNone,
  // so [[[]]] needs a depth of 3.
  const struct {
    std::string_view text;
    JsonMode mode;
    size_t max_depth;
    size_t end;
  } cases[] = {
      {R"({"a":[1,"]"]} x)", JsonMode::kStrict, 9, 13},     {R"({"a":/* } */1} x)", JsonMode::kLenient, 9, 14},
      {R"({"a":/* } */1} x)", JsonMode::kStrict, 9, kNone}, {R"([[[]]])", JsonMode::kStrict, 3, 6},
      {R"([[[]]])", JsonMode::kStrict, 2, kNone},           {R"({"a":[1})", JsonMode::kStrict, 9, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    JsonTokenizer tokens(c.text, c.mode);
    EXPECT_EQ(tokens.ValueEnd(c.max_depth), c.end);
  }
}

TEST(JsonTokenizer, DecodesEscapesAsTheReaderDoes) {
  const struct {
    std::string_view literal;
    std::string_view decoded;
    bool refused;
  } cases[] = {
      {R"(plain)", "plain", false},
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t", false},
      {R"(a\u00e9\u20AC)", "a\xC3\xA9\xE2\x82\xAC", false},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80", false},
      {R"(\ud83d\u0041)", "\xF0\x9F\x91\x81", false},  // the low half is not checked
      {R"(\ud83d)", "", true},
      {R"(\ud83dx\ude00)", "", true},
      {R"(\u12G4)", "", true},
      {R"(\u123)", "", true},
      {R"(\x)", "", true},
      {R"(a\)", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.literal));
    // With a null output the call only measures the decoded length, or returns kNone for a refused
    // literal.
    const size_t length = DecodeString(c.literal, nullptr);
    if (c.refused) {
      EXPECT_EQ(length, kNone);
      continue;
    }
    // Decoded in place, from one byte before the literal (its opening quote).
    std::string text = "\"" + std::string(c.literal);
    ASSERT_EQ(DecodeString(std::string_view(text).substr(1), text.data()), length);
    EXPECT_EQ(text.substr(0, length), c.decoded);
  }
}

}  // namespace
