#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The first and last code point of each length, where a wrong limit or shift
// shows first.
TEST(Utf8TextTest, EncodesEachLengthUpToItsLimits) {
  struct Case {
    char32_t code;
    std::string bytes;
  };
  const Case cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},  // a surrogate is written as it stands
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code));
    char bytes[platform::kMaxUtf8Bytes] = {};
    const size_t length = platform::EncodeUtf8(c.code, bytes);
    EXPECT_EQ(std::string(bytes, length), c.bytes);
    std::string appended = "x";
    platform::AppendUtf8(appended, c.code);
    EXPECT_EQ(appended, "x" + c.bytes);
  }
}

// Each refusal beside the nearest sequence that is accepted, so that a limit
// off by one shows on either side.
TEST(Utf8TextTest, SequenceLengthTakesOnlyWellFormedSequences) {
  struct Case {
    const char* name;
    std::string text;
    size_t length;  // of the sequence at the start; 0 when refused
  };
  const Case cases[] = {
      {"NUL", std::string(1, '\0'), 1},
      {"last one-byte", "\x7F", 1},
      {"lone continuation byte", "\x80", 0},
      {"overlong two-byte C0", "\xC0\x80", 0},
      {"overlong two-byte C1", "\xC1\xBF", 0},
      {"first two-byte", "\xC2\x80", 2},
      {"last two-byte", "\xDF\xBF", 2},
      {"two-byte without continuation", "\xC2\x41", 0},
      {"overlong three-byte", "\xE0\x9F\xBF", 0},
      {"first three-byte", "\xE0\xA0\x80", 3},
      {"last before the surrogates", "\xED\x9F\xBF", 3},
      {"first surrogate", "\xED\xA0\x80", 0},
      {"last surrogate", "\xED\xBF\xBF", 0},
      {"first after the surrogates", "\xEE\x80\x80", 3},
      {"last three-byte", "\xEF\xBF\xBF", 3},
      {"three-byte, third not a continuation", "\xE2\x82\x41", 0},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0},
      {"first four-byte", "\xF0\x90\x80\x80", 4},
      {"last code point", "\xF4\x8F\xBF\xBF", 4},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lead F5", "\xF5\x80\x80\x80", 0},
      {"four-byte, fourth not a continuation", "\xF0\x9F\x98\xC0", 0},
      {"lead FF", "\xFF", 0},
      {"two-byte cut short", "\xC3", 0},
      {"three-byte cut short", "\xE2\x82", 0},
      {"four-byte cut short", "\xF0\x9F\x98", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::Utf8SequenceLength(c.text, 0), c.length);
    EXPECT_EQ(platform::Utf8SequenceLength("a" + c.text, 1), c.length);
    // A sequence is judged by its own bytes: what follows it does not count.
    EXPECT_EQ(platform::Utf8SequenceLength(c.text + "z", 0), c.length);
    EXPECT_EQ(platform::IsUtf8("a" + c.text + "z"), c.length != 0);
  }
}

TEST(Utf8TextTest, NothingStartsAtOrPastTheEnd) {
  EXPECT_EQ(platform::Utf8SequenceLength("", 0), 0u);
  EXPECT_EQ(platform::Utf8SequenceLength("ab", 2), 0u);
  EXPECT_EQ(platform::Utf8SequenceLength("ab", 3), 0u);
  EXPECT_TRUE(platform::IsUtf8(""));
}

}  // namespace
