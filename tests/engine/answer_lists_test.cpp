/*
 * Tests engine::SplitAnswerLists and engine::ReadRepositoryAnswer against jsoncpp's strict reader.
 * Each case of the first test splits an answer and checks the outcome against what the strict
 * reader makes of the whole: kNotFound leaves the text untouched, kInvalid comes only where the
 * whole fails to parse, and kSplit gives lists equal to the decoded cos_repo_files texts while the
 * rest parses exactly when the whole does. The second test checks that one file reads the same
 * whether its list is split out or not.
 */
#include "engine/answer_lists.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "engine/file_list.h"

namespace {

using engine::AnswerLists;

// Strict mode with failIfExtra: text after the root value makes the parse fail, so in the
// "trailing text" case whole_parsed is false.
bool ParseStrict(const std::string& text, Json::Value& root) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["failIfExtra"] = true;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
}

// The lists decoded where they stand are what the strict reader makes of the
// whole answer, and the rest reads as the whole does.
TEST(AnswerLists, DecodesTheListsExactlyAsTheStrictReaderDoes) {
  // Each case pairs an answer with the outcome the split must report; the name goes into the
  // failure trace.
  const struct {
    const char* name;
    std::string answer;
    AnswerLists::Outcome outcome;
  } cases[] = {
      {"both lists",
       R"({"result":{},"version_info":{"cos_repo_files":"[1]"},"launcher_version_info":{"x":[{}],"cos_repo_files":"[2]"}})",
       AnswerLists::Outcome::kSplit},
      {"escapes",
       R"({"version_info":{"cos_repo_files":"[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\\u00e9\\u20ac\\ud83d\\ude00\"]"}})",
       AnswerLists::Outcome::kSplit},
      {"a high surrogate takes any next escape", R"({"version_info":{"cos_repo_files":"\ud800\u0041 \udc00"}})",
       AnswerLists::Outcome::kSplit},
      {"nested lookalikes",
       R"({"a":{"version_info":{"cos_repo_files":"deep"}},"version_info":{"b":{"cos_repo_files":"no"},"cos_repo_files":"yes"}})",
       AnswerLists::Outcome::kSplit},
      {"key with an escape", R"({"version_info":{"cos\u005frepo_files":"[3]"}})", AnswerLists::Outcome::kNotFound},
      {"list not a text", R"({"version_info":{"cos_repo_files":[1]}})", AnswerLists::Outcome::kNotFound},
      {"trailing text", R"({"version_info":{"cos_repo_files":"[]"}} x)", AnswerLists::Outcome::kSplit},
      {"member twice", R"({"version_info":{"cos_repo_files":"[1]","cos_repo_files":"[2]"}})",
       AnswerLists::Outcome::kSplit},
      {"bad escape", R"({"version_info":{"cos_repo_files":"[\x]"}})", AnswerLists::Outcome::kInvalid},
      {"short unicode escape", R"({"version_info":{"cos_repo_files":"\u12"}})", AnswerLists::Outcome::kInvalid},
      {"lone high surrogate", R"({"version_info":{"cos_repo_files":"\ud800"}})", AnswerLists::Outcome::kInvalid},
      {"unterminated", R"({"version_info":{"cos_repo_files":"[)", AnswerLists::Outcome::kNotFound},
      {"array root", R"([{"version_info":{"cos_repo_files":"[]"}}])", AnswerLists::Outcome::kNotFound},
      {"not JSON", "version_info", AnswerLists::Outcome::kNotFound},
      // The reader passes over a comment after a member: a list written
      // inside one is no list of the answer.
      {"list inside a comment", "{\"version_info\":{\"a\":0 // ,\"cos_repo_files\":\"[9]\"\n}}",
       AnswerLists::Outcome::kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The split works on a copy, so c.answer stays as it was to compare against.
    std::string text = c.answer;
    const AnswerLists lists = engine::SplitAnswerLists(text);
    EXPECT_EQ(lists.outcome, c.outcome);
    Json::Value whole;
    const bool whole_parsed = ParseStrict(c.answer, whole);
    // On kNotFound the text must come back byte for byte, whatever the strict reader makes of it.
    if (lists.outcome == AnswerLists::Outcome::kNotFound) {
      EXPECT_EQ(text, c.answer);
      continue;
    }
    // On kInvalid, such as the "\x" escape, the whole answer must fail the strict reader too.
    if (lists.outcome == AnswerLists::Outcome::kInvalid) {
      EXPECT_FALSE(whole_parsed);
      continue;
    }
    Json::Value rest;
    // The rest must parse exactly when the whole does; it is printed on a mismatch.
    EXPECT_EQ(ParseStrict(lists.rest, rest), whole_parsed) << lists.rest;
    // A whole that fails, such as one with trailing text, has no decoded values to compare.
    if (!whole_parsed) continue;
    ASSERT_TRUE(lists.game.has_value());
    EXPECT_EQ(std::string(*lists.game), whole["version_info"]["cos_repo_files"].asString());
    // The launcher list is checked only when the split found one, as in the "both lists" case.
    if (lists.launcher) {
      EXPECT_EQ(std::string(*lists.launcher), whole["launcher_version_info"]["cos_repo_files"].asString());
    }
  }
}

// An answer read through its split lists gives the same files as one whose
// lists are read from the tree (a member name with an escape is not split).
TEST(AnswerLists, FilesReadTheSameThroughEitherWay) {
  // The list is a JSON array written as a JSON string, so its quotes and backslashes are escaped
  // once more; the 64 characters fill the sha256 field.
  const std::string list = R"([{\"path\":\"data/\\u00e9t\\u00e9.bin\",\"url\":\"http://127.0.0.1/f\",\"sha256\":\")" +
                           std::string(64, 'a') +
                           R"(\",\"compressed\":false,\"repository_size\":5,\"repository_uncompress_size\":5}])";
  for (const char* member : {"cos_repo_files", "cos\\u005frepo_files"}) {
    SCOPED_TRACE(member);
    const auto result = engine::ReadRepositoryAnswer(std::string(R"({"result":{},"version_info":{")") + member +
                                                     R"(":")" + list + "\"}}");
    ASSERT_EQ(result.error, engine::kErrorNone) << result.why;
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0].path, "data/\xC3\xA9t\xC3\xA9.bin");
  }
}

}  // namespace
