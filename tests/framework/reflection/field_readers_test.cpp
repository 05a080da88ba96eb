#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "framework/reflection/reflected_message.h"

using namespace framework;

// Each case goes through the whole road of a message: the text is parsed by
// the JSON reader (which decides how a number is stored) and the member is read
// by the field's reader. Every field starts from a non-neutral value, so a case
// also shows that the reader assigns in every branch.
namespace {

struct probe_message : reflected_message<probe_message> {
  probe_message() : reflected_message("probe_message") {}
  int32_t branch_id = 99;
  uint64_t game_id = 99;
  std::string version_id = "old";
  static constexpr auto fields() {
    return field_list(field("branch_id", &probe_message::branch_id),
                      field("game_id", &probe_message::game_id),
                      field("version_id", &probe_message::version_id));
  }
};

probe_message ParseMember(const std::string& key, const std::string& json_value) {
  probe_message message;
  const std::string text = "{\"" + key + "\":" + json_value + "}";
  message.parse(text.c_str());
  return message;
}

struct IntCase {
  const char* json;
  int32_t expected;
};

TEST(FieldReadersTest, IntegerField) {
  const IntCase cases[] = {
      {"42", 42},
      {"\"42\"", 42},
      {"\" \\t-17xyz\"", -17},
      {"\"+8\"", 8},
      {"\"abc12\"", 0},
      {"\"\"", 0},
      {"\"-2147483648\"", std::numeric_limits<int32_t>::min()},
      {"\"2147483647\"", std::numeric_limits<int32_t>::max()},
      {"\"2147483648\"", 0},       // atoi's overflow is not left to chance
      {"\"99999999999999999999\"", 0},
      {"42.9", 42},
      {"-42.9", -42},
      {"1e300", 0},                // a real beyond the range
      {"-1e300", 0},
      {"true", 1},
      {"false", 0},
      {"null", 0},
      {"[1]", 0},
      {"{\"a\":1}", 0},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"3000000000", -1294967296},  // unsigned 32-bit values wrap
      {"4294967295", -1},
      {"4294967296", 0},           // 64-bit values are out of range
      {"12345678901", 0},
      {"-2147483649", 0},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(ParseMember("branch_id", c.json).branch_id, c.expected) << c.json;
  }
  EXPECT_EQ(ParseMember("other", "1").branch_id, 0) << "a missing member reads as null";
}

struct Int64Case {
  const char* json;
  uint64_t expected;
};

TEST(FieldReadersTest, UnsignedInt64Field) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const Int64Case cases[] = {
      {"\"123456789012\"", 123456789012u},
      {"\"  77 apples\"", 77},
      {"\"-1\"", kMax},
      {"\"-2\"", kMax - 1},
      {"\"18446744073709551615\"", kMax},
      {"\"99999999999999999999\"", kMax},
      {"\"x1\"", 0},
      {"\"0x10\"", 0},             // base 10 only
      {"4294967295", 4294967295u},
      {"-1", kMax},                // sign-extended
      {"18446744073709551615", kMax},
      {"-9223372036854775808", 9223372036854775808u},
      {"42.9", 42},
      {"-1.5", kMax},              // truncated to -1, wrapping like the integer
      {"1e30", kMax},              // reals saturate instead of overflowing
      {"-1e30", 9223372036854775808u},
      {"true", 1},
      {"false", 0},
      {"null", 0},
      {"[7]", 0},
      {"{}", 0},
  };
  for (const Int64Case& c : cases) {
    EXPECT_EQ(ParseMember("game_id", c.json).game_id, c.expected) << c.json;
  }
  EXPECT_EQ(ParseMember("other", "1").game_id, 0u);
}

struct StringCase {
  const char* json;
  const char* expected;
};

TEST(FieldReadersTest, StringField) {
  const StringCase cases[] = {
      {"\"1.2.3\"", "1.2.3"},
      {"\"\"", ""},
      {"\"caf\\u00e9\"", "caf\xc3\xa9"},
      {"7", "7"},
      {"-7", "-7"},
      {"7.8", "7"},
      {"true", "1"},
      {"null", "0"},
      {"12345678901", "0"},
      {"[\"a\"]", "0"},
  };
  for (const StringCase& c : cases) {
    EXPECT_EQ(ParseMember("version_id", c.json).version_id, c.expected) << c.json;
  }
  EXPECT_EQ(ParseMember("other", "1").version_id, "0");
}

}  // namespace
