/*
 * Checks ForEachListedFile, which walks a JSON array of file objects and hands each element to a
 * callback, returning false for text it will not read that way. Whenever it returns true, the
 * elements it delivered must equal, in order, the array that jsoncpp's reader with Features::all()
 * builds from the whole text. That holds even with comments and with text after the list.
 */
#include "app/services/listed_files.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

namespace {

// Whether `text` is read an element at a time, and when it is, that it holds
// exactly what the lenient reader finds in the whole text.
TEST(ListedFiles, ElementsAreReadOneAtATimeExactlyAsTheWholeListReads) {
  const std::string file = R"({"repository_size":1,"repository_uncompress_size":2})";
  // 950 nested brackets inside one member, for the case refused as too deep.
  const std::string deep = std::string(950, '[') + std::string(950, ']');
  const struct {
    const char* name;
    std::string text;
    bool one_at_a_time;
  } cases[] = {
      {"empty", "[]", true},
      {"empty with blanks", " \n[ \t]", true},
      {"files", "[" + file + "," + file + "]", true},
      {"comments and blanks between files", "/* a */ [ " + file + " /* b */ , // c\n" + file + "\r\n]", true},
      {"what follows the list", "[" + file + "] and more", true},
      {"brackets inside texts and comments", R"([{"path":"}{][\"", /* } */ "n":[{}]}])", true},
      {"empty with a comment", "[ /* none */ ]", false},
      {"comma before the end", "[" + file + ",]", false},
      {"no comma", "[" + file + file + "]", false},
      {"an element not an object", "[1," + file + "]", false},
      {"not closed", "[" + file, false},
      {"object closed early", R"([{"a":1}}])", false},
      {"an object", file, false},
      {"nested too deep", "[{\"a\":" + deep + "}]", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Json::Value> elements;
    const bool read = app::ForEachListedFile(c.text, [&](const Json::Value& element) { elements.push_back(element); });
    EXPECT_EQ(read, c.one_at_a_time);
    // A refused text is judged only by the result; nothing is compared.
    if (!read) continue;
    Json::Value whole;
    Json::Reader reader(Json::Features::all());
    // The final false means comments are not collected, so only values are compared.
    ASSERT_TRUE(reader.parse(c.text.data(), c.text.data() + c.text.size(), whole, false));
    ASSERT_TRUE(whole.isArray());
    ASSERT_EQ(whole.size(), elements.size());
    for (Json::ArrayIndex i = 0; i < whole.size(); ++i) EXPECT_TRUE(whole[i] == elements[i]) << i;
  }
}

}  // namespace
