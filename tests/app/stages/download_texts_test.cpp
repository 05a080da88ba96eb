/*
 * Checks the install-script text helpers and the error-code reader against tables of inputs and
 * exact expected outputs. ReadInstallScriptText normalises line ends. SubstituteInstallScript
 * fills %tokens% with escaped names. DropGameInstallPathEntries rewrites only one script shape.
 * ReadErrorCodeTable fills a map from one language's object.
 */
#include <map>
#include <string>

#include <json/value.h>

#include <gtest/gtest.h>

#include "app/stages/error_code_table.h"
#include "app/stages/install_script_text.h"
#include "framework/reflection/json_text.h"

using namespace app;

namespace {

TEST(InstallScriptText, LineEndsAreKeptWithoutTheirCarriageReturns) {
  // Only CR LF pairs lose the CR: in "c\rd\r" the lone carriage returns survive, and empty input
  // stays empty.
  EXPECT_EQ(ReadInstallScriptText("a\r\nb\r\n\r\nc\rd\r"), "a\nb\n\nc\rd\r");
  EXPECT_EQ(ReadInstallScriptText(""), "");
  // A comment ends with its line: the entry below it is still read.
  const std::string text = ReadInstallScriptText("{\"a\": 1, // note\r\n\"b\": 2}\r\n");
  Json::Value root;
  // This passes only if parse_json_text accepts // comments, so the line end after the comment
  // must survive the conversion.
  ASSERT_TRUE(framework::parse_json_text(text.c_str(), root));
  EXPECT_EQ(root["b"].asInt(), 2);
}

TEST(InstallScriptText, NamesFromOutsideCannotAddEntries) {
  const std::string script =
      R"({"script_content": {"reg": [{"reg_path": "SOFTWARE\\%company%\\%app_name%", "reg_key": "Launcher",)"
      R"( "reg_value": "%exe_name%"}], "exec": ["%exe_path%"]}})";
  InstallScriptValues values;
  // Unescaped, these quotes and braces would close the first reg entry and open a second one;
  // reg.size() being 1 shows they were escaped.
  values.company = "M\"}, {\"reg_path\": \"SOFTWARE\\\\Run\", \"reg_key\": \"x";
  values.product = "Back\\slash\ttab";
  values.launcher_name = "a\"], \"exec2\": [\"b.exe";
  const std::string text = SubstituteInstallScript(script, values);
  Json::Value root;
  ASSERT_TRUE(framework::parse_json_text(text.c_str(), root)) << text;
  const Json::Value& reg = root["script_content"]["reg"];
  ASSERT_EQ(reg.size(), 1u);
  EXPECT_EQ(reg[0]["reg_path"].asString(), "SOFTWARE\\" + values.company + "\\" + values.product);
  // %exe_name% is the launcher name with its trailing .exe dropped, so "...[\"b.exe" gives
  // "...[\"b".
  EXPECT_EQ(reg[0]["reg_value"].asString(), "a\"], \"exec2\": [\"b");
  EXPECT_EQ(root["script_content"]["exec"][0].asString(), "launcher\\" + values.launcher_name);
  // Two members means the injected "exec2" key never appeared.
  EXPECT_EQ(root["script_content"].size(), 2u);

  // A name holding a token is put in as it is, not searched again.
  values = InstallScriptValues{"Maker", "Orb", "x%company%.exe", true};
  EXPECT_EQ(SubstituteInstallScript("[\"%exe_path%\", \"%exe_name%\", \"%company%\"]", values),
            "[\"x%company%.exe\", \"x%company%\", \"Maker\"]");
}

TEST(InstallScriptText, OnlyALauncherPackageScriptWithTheGamePathIsRewritten) {
  const struct {
    std::string script;
    std::string expected;
  } rows[] = {
      {R"({"script_content": {"reg": [{"reg_key": "GameInstallPath"}, {"reg_key": "B", "a": 1}]}})",
       "{\"script_content\":{\"reg\":[{\"a\":1,\"reg_key\":\"B\"}]}}\n"},
      {R"({"script_content": {"reg": [{"reg_key": "GameInstallPath"}]}, "z": 1})",
       "{\"script_content\":{\"reg\":[]},\"z\":1}\n"},
      {R"({"script_content": {"reg": [{"reg_key": "gameinstallpath"}, 3, "GameInstallPath"]}})",
       R"({"script_content": {"reg": [{"reg_key": "gameinstallpath"}, 3, "GameInstallPath"]}})"},
      {R"({"script_content": {"reg": []}})", R"({"script_content": {"reg": []}})"},
      {R"({"script_content": {"reg": {"reg_key": "GameInstallPath"}}})",
       R"({"script_content": {"reg": {"reg_key": "GameInstallPath"}}})"},
      {R"({"script_content": [1]})", R"({"script_content": [1]})"},
      {R"([{"reg_key": "GameInstallPath"}])", R"([{"reg_key": "GameInstallPath"}])"},
      {"not json %", "not json %"},
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    // A rewrite drops entries whose reg_key is exactly GameInstallPath and writes compact JSON
    // with sorted keys and a final newline. A differently cased key, non-object entries, a
    // non-array reg or invalid text return the input unchanged.
    EXPECT_EQ(DropGameInstallPathEntries(row.script), row.expected);
  }
}

TEST(ErrorCodeTable, ReadsTheLanguagesTextsUpToTheFirstNameWithoutANumber) {
  const struct {
    const char* name;
    std::string json;
    std::map<uint32_t, std::string> expected;
  } rows[] = {
      {"plain", R"({"en_US": {"7300001": "one", "7300002": "two"}, "de_DE": {"7300003": "drei"}})",
       {{7300001, "one"}, {7300002, "two"}}},
      {"leading blanks, sign and trailing text", R"({"en_US": {" 12abc": "a", "+13": "b", "-1": "c"}})",
       {{12, "a"}, {13, "b"}, {4294967295u, "c"}}},
      {"a name without a number ends the reading in key order",
       R"({"en_US": {"1": "one", " 5": "five", "!x": "stop"}})", {{5, "five"}}},
      {"beyond 32 bits ends the reading", R"({"en_US": {"1": "a", "4294967296": "b", "5": "c"}})", {{1, "a"}}},
      {"empty and non-text values are skipped", R"({"en_US": {"1": "", "2": 3, "3": null, "4": "d"}})",
       {{4, "d"}}},
      {"equal codes: the later in key order wins", R"({"en_US": {"007": "first", "7": "second"}})",
       {{7, "second"}}},
      {"comments are allowed", "{\"en_US\": { // codes\n \"1\": \"a\"}}", {{1, "a"}}},
      {"no member for the language", R"({"de_DE": {"1": "a"}})", {}},
      {"language not an object", R"({"en_US": ["1"]})", {}},
      {"not an object", R"(["en_US"])", {}},
      {"not JSON", "{\"en_US\": {\"1\": \"a\"", {}},
      {"empty", "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::map<uint32_t, std::string> table;
    // Keys are read in sorted order and parsed like strtoul. " 5" sorts before "!x", which stops
    // the reading before "1". "-1" wraps to 4294967295. Of "007" and "7", the later "7" wins.
    ReadErrorCodeTable(row.json, "en_US", table);
    EXPECT_EQ(table, row.expected);
  }
}

}  // namespace
