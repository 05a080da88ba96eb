/*
 * Writes reflected messages and json_record types as compact JSON text and reads that text back.
 * Members are written sorted by key, whatever order fields() declares them in. Each text ends with
 * a line feed. The tests show that parse changes nothing unless the text is a complete object. A
 * member missing at the top level keeps its value, while members inside a nested object that is
 * present read as null.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/reflection/json_record.h"
#include "framework/reflection/reflected_message.h"

using namespace framework;

namespace {

struct version_reply : reflected_message<version_reply> {
  version_reply() : reflected_message("version_reply") {}
  int32_t ret = 0;
  std::string key_file_path;
  static constexpr auto fields() {
    // Declared out of key order on purpose: the text orders by key.
    return field_list(field("ret", &version_reply::ret),
                      field("key_file_path", &version_reply::key_file_path));
  }
};

// It has no fields(), so it writes as null.
struct empty_request : reflected_message<empty_request> {
  empty_request() : reflected_message("empty_request") {}
};

struct repo_record : reflected_message<repo_record> {
  repo_record() : reflected_message("repo_record") {}
  uint64_t game_id = 0;
  int32_t branch_id = 0;
  static constexpr auto fields() {
    return field_list(field("game_id", &repo_record::game_id),
                      field("branch_id", &repo_record::branch_id));
  }
};

struct repo_update : reflected_message<repo_update> {
  repo_update() : reflected_message("repo_update") {}
  repo_record repo_info;
  static constexpr auto fields() { return field_list(field("repo_info", &repo_update::repo_info)); }
};

struct account : json_record<account> {
  uint64_t uin = 0;
  std::string name;
  static constexpr auto fields() {
    return field_list(field("uin", &account::uin), field("name", &account::name));
  }
};

struct account_list : json_record<account_list> {
  int32_t count = 0;
  std::vector<account> list;
  static constexpr auto fields() {
    return field_list(field("count", &account_list::count), field("list", &account_list::list));
  }
};

// to_string fills `out` and returns it, and this helper returns that text.
std::string Text(const auto& reflective) {
  std::string out;
  return reflective.to_string(out);
}

TEST(MessageTextTest, CompactTextOrdersMembersByKeyAndEndsWithLineFeed) {
  version_reply reply;
  reply.ret = 5;
  reply.key_file_path = "game/bin/run \"x\".exe";
  // seq_num_ is not a declared field, so it does not appear in the text.
  reply.seq_num_ = 12;
  EXPECT_EQ(Text(reply), "{\"key_file_path\":\"game/bin/run \\\"x\\\".exe\",\"ret\":5}\n");

  EXPECT_EQ(Text(empty_request()), "null\n");

  repo_update update;
  update.repo_info.game_id = 18446744073709551615u;
  update.repo_info.branch_id = -3;
  // A nested record becomes an inner object, also sorted by key. The full 64-bit maximum is
  // written exactly.
  EXPECT_EQ(Text(update), "{\"repo_info\":{\"branch_id\":-3,\"game_id\":18446744073709551615}}\n");
}

TEST(MessageTextTest, TextReadsBackIntoTheSameFields) {
  repo_update sent;
  sent.repo_info.game_id = 123456789012345u;
  sent.repo_info.branch_id = 7;
  repo_update received;
  received.parse(Text(sent).c_str());
  EXPECT_EQ(received.repo_info.game_id, 123456789012345u);
  EXPECT_EQ(received.repo_info.branch_id, 7);
  // name_ comes from the constructor; parse does not read it from the text.
  EXPECT_EQ(received.name_, "repo_update");
}

TEST(MessageTextTest, TextThatIsNotAnObjectChangesNothing) {
  // 5000 open brackets are refused as a whole, like the truncated object, leaving both fields at
  // their old values.
  const std::string deep_nesting = "{\"ret\":" + std::string(5000, '[');
  const char* const texts[] = {"[1,2]", "5", "\"ret\"", "null", "not json", "{\"ret\":",
                               "", deep_nesting.c_str(), nullptr};
  for (const char* text : texts) {
    version_reply reply;
    reply.ret = 4;
    reply.key_file_path = "kept";
    reply.parse(text);
    EXPECT_EQ(reply.ret, 4) << (text ? text : "(null)");
    EXPECT_EQ(reply.key_file_path, "kept") << (text ? text : "(null)");
  }
}

TEST(MessageTextTest, CommentsBeforeTheObjectAreAccepted) {
  version_reply reply;
  // The string "12" is read into the integer field, and the number 3 is written into the string
  // field as "3".
  reply.parse("/* answer */ {\"ret\": \"12\", // trailing note\n \"key_file_path\": 3}");
  EXPECT_EQ(reply.ret, 12);
  EXPECT_EQ(reply.key_file_path, "3");
}

TEST(MessageTextTest, MissingNestedRecordKeepsItsValues) {
  repo_update update;
  update.repo_info.branch_id = 8;
  update.parse("{\"other\":1}");
  EXPECT_EQ(update.repo_info.branch_id, 8);
  // The object is present but empty, so branch_id inside it reads as null and becomes 0.
  update.parse("{\"repo_info\":{}}");
  EXPECT_EQ(update.repo_info.branch_id, 0);
}

TEST(MessageTextTest, RecordListsReadEveryElementAndWriteAnArray) {
  account_list accounts;
  // The middle element 7 is not an object and yields a default record. The third element lacks
  // "name", which reads as null and becomes the string "0".
  accounts.parse("{\"count\":2,\"list\":[{\"uin\":\"42\",\"name\":\"a\"},7,{\"uin\":5}]}");
  ASSERT_EQ(accounts.list.size(), 3u);
  EXPECT_EQ(accounts.list[0].uin, 42u);
  EXPECT_EQ(accounts.list[0].name, "a");
  EXPECT_EQ(accounts.list[1].uin, 0u);  // not an object: a fresh record
  EXPECT_EQ(accounts.list[1].name, "");
  EXPECT_EQ(accounts.list[2].name, "0");
  EXPECT_EQ(Text(accounts),
            "{\"count\":2,\"list\":[{\"name\":\"a\",\"uin\":42},{\"name\":\"\",\"uin\":0},"
            "{\"name\":\"0\",\"uin\":5}]}\n");
  // Unlike a message without fields, a record with fields writes an object even when they are all
  // default, and an empty list becomes [].
  EXPECT_EQ(Text(account_list()), "{\"count\":0,\"list\":[]}\n");
}

}  // namespace
