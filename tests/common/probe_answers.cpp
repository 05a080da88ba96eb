/*
 * Runs a command through popen, gathers its "key=value" output lines into a map and fails the
 * current test when the command's exit status is not 0.
 */
#include "common/probe_answers.h"

#include <gtest/gtest.h>

#include <cstdio>

std::map<std::string, std::string> ProbeAnswers(const std::string& command) {
  std::map<std::string, std::string> answers;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return answers;
  char line[4096];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    size_t equals = text.find('=');
    // Splits at the first '=', so "a=b=c" maps "a" to "b=c"; a repeated key keeps its last value,
    // and lines without '=' are skipped.
    if (equals != std::string::npos) answers[text.substr(0, equals)] = text.substr(equals + 1);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return answers;
}
