/*
 * Splits Windows command lines into argument vectors by scanning the text with one index.
 * SplitWindowsCommandLine reads the program name under simpler rules, then hands the remainder to
 * SplitWindowsArguments.
 */
#include "app/stages/windows_command_line.h"

namespace app {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitWindowsArguments(const std::string& text) {
  std::vector<std::string> arguments;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(text[i]))) {
      // A run of backslashes is counted whole before deciding. Three backslashes then a quote give
      // one backslash and a literal quote, which is consumed; two give one backslash and leave the
      // quote to toggle quoting.
      if (text[i] == '\\') {
        size_t backslashes = 0;
        while (i < n && text[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && text[i] == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument.push_back('"');
            ++i;
          }
        } else {
          argument.append(backslashes, '\\');
        }
        continue;
      }
      if (text[i] == '"') {
        // Inside quotes, two quotes in a row emit one quote and quoting stays on, so "a""b" gives
        // a"b.
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          argument.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      argument.push_back(text[i]);
      ++i;
    }
    // The argument is pushed even when empty, so a lone "" yields one empty argument.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::vector<std::string> SplitWindowsCommandLine(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  if (i >= n) return {};
  std::string program;
  bool quoted = false;
  // Here quotes only toggle and backslashes are copied, so "C:\dir\" gives C:\dir\.
  for (; i < n && (quoted || !IsBlank(text[i])); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else {
      program.push_back(text[i]);
    }
  }
  std::vector<std::string> arguments{std::move(program)};
  for (std::string& argument : SplitWindowsArguments(text.substr(i))) arguments.push_back(std::move(argument));
  return arguments;
}

}  // namespace app
