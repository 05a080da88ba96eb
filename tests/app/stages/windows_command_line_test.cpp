#include "app/stages/windows_command_line.h"

#include <gtest/gtest.h>

using app::SplitWindowsArguments;

TEST(WindowsCommandLine, SplitsAsTheRuntimeDoes) {
  const struct {
    std::string text;
    std::vector<std::string> arguments;
  } rows[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},                     // quotes group inside an argument
      {"\"\"", {""}},                               // an empty argument
      {"a \"\" b", {"a", "", "b"}},
      {"\"a \"\" b\"", {"a \" b"}},                 // a doubled quote inside quotes is one quote
      {"\"open", {"open"}},                         // an open quote runs to the end
      {"\"a b", {"a b"}},
      {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},          // backslashes not before a quote stay
      {"a\\\"b", {"a\"b"}},                         // 1 backslash + quote: literal quote
      {"a\\\\\"b c\"", {"a\\b c"}},                 // 2 + quote: one backslash, quote opens
      {"a\\\\\\\"b", {"a\\\"b"}},                   // 3 + quote: one backslash, literal quote
      {"\"C:\\Program Files\\\\\" /S", {"C:\\Program Files\\", "/S"}},
      {"/D=\"C:\\My Games\" /SkipSelDir", {"/D=C:\\My Games", "/SkipSelDir"}},
      {"trailing\\", {"trailing\\"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SplitWindowsArguments(row.text), row.arguments) << row.text;
  }
}

TEST(WindowsCommandLine, TheProgramIsReadWithoutEscapes) {
  const struct {
    std::string text;
    std::vector<std::string> arguments;
  } rows[] = {
      {"", {}},
      {"  ", {}},
      {"/opt/game/launcher ", {"/opt/game/launcher"}},  // a value without parameters ends in a blank
      {"  /opt/l -x", {"/opt/l", "-x"}},
      {"\"/home/me/My Games/l\" -silent \"a b\"", {"/home/me/My Games/l", "-silent", "a b"}},
      {"\"C:\\Program Files\\\" /S", {"C:\\Program Files\\", "/S"}},  // a backslash before the quote stays
      {"\"a b\"c d", {"a bc", "d"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"/open quote", {"/open quote"}},
      {"/l a\\\"b", {"/l", "a\"b"}},  // the arguments keep their escapes
  };
  for (const auto& row : rows) {
    EXPECT_EQ(app::SplitWindowsCommandLine(row.text), row.arguments) << row.text;
  }
}
