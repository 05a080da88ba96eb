/*
 * Tests how the publisher answers a repository request, checked from the JSON text it produces.
 * SetUp builds a demo game, renders the answer for a fixed identity and parses it once, and each
 * test reads that shared answer. The file lists and key files sit inside the answer as JSON text,
 * so Inner parses them separately. A separate test feeds request bodies to CheckRepositoryRequest
 * and, for each refusal, checks the error answer built from it.
 */
#include "tools/publisher/repository_answer.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include "common/temp_folder.h"
#include "tools/support/publisher_fixture.h"

namespace {

using publisher::FileRoot;

class RepositoryAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.WriteFile("program", "launcher");
    publisher::DemoGameSettings settings;
    // Three data files of 10, 20000 and 0 bytes, so the game list has three entries and the
    // launcher list has one.
    settings.file_sizes = {10, 20000, 0};
    settings.store = publisher::StoreMode::kMixed;
    settings.launcher_name = "run-game";
    settings.launcher_program = folder_.Path("program");
    std::string why;
    ASSERT_TRUE(publisher::BuildDemoGame(settings, game_, why)) << why;
    // This is the largest 64-bit unsigned value, so the answer must carry it as text exactly,
    // digit for digit.
    identity_.game_id = 18446744073709551615ull;
    identity_.branch_id = 7;
    identity_.version_id = "2.3";
    ASSERT_TRUE(ParseJsonText(publisher::BuildRepositoryAnswer(game_, identity_, "http://127.0.0.1:9"), answer_));
  }

  // A member that holds JSON as text, parsed on its own.
  static Json::Value Inner(const Json::Value& info, const char* name) {
    Json::Value inner;
    EXPECT_TRUE(info[name].isString()) << name;
    // On failure `inner` stays null, so the caller's later checks fail too instead of reading
    // garbage.
    EXPECT_TRUE(ParseJsonText(info[name].asString(), inner)) << name;
    return inner;
  }

  TempFolder folder_;
  publisher::DemoGame game_;
  publisher::RepositoryIdentity identity_;
  Json::Value answer_;
};

TEST_F(RepositoryAnswerTest, HoldsTheIdentityAsTextsAndASuccessResult) {
  EXPECT_EQ(answer_["result"]["error_code"], 0);
  for (const char* info : {"version_info", "launcher_version_info"}) {
    SCOPED_TRACE(info);
    EXPECT_EQ(answer_[info]["game_id"], "18446744073709551615");
    EXPECT_EQ(answer_[info]["branch_id"], "7");
    EXPECT_EQ(answer_[info]["version_id"], "2.3");
    const Json::Value key_files = Inner(answer_[info], "key_file_info");
    ASSERT_TRUE(key_files.isArray());
    // The launcher's name doubles as the path of the key file in both infos.
    EXPECT_EQ(key_files[0]["path"], "run-game");
  }
}

TEST_F(RepositoryAnswerTest, ListsGameFilesAndLauncherFilesApartWithEveryMemberTheEngineReads) {
  const Json::Value game_files = Inner(answer_["version_info"], "cos_repo_files");
  const Json::Value launcher_files = Inner(answer_["launcher_version_info"], "cos_repo_files");
  ASSERT_EQ(game_files.size(), 3u);
  ASSERT_EQ(launcher_files.size(), 1u);
  size_t listed = 0;
  for (const Json::Value* list : {&game_files, &launcher_files}) {
    for (const Json::Value& element : *list) {
      // One running index over both lists, so `game_.files` must hold the game files first and the
      // launcher after them, in list order.
      const publisher::GameFile& file = game_.files[listed++];
      SCOPED_TRACE(file.path);
      EXPECT_EQ(element["path"], file.path);
      EXPECT_EQ(element["url"], "http://127.0.0.1:9" + file.url_path);
      EXPECT_EQ(element["sha256"], file.sha256);
      ASSERT_TRUE(element["compressed"].isBool());
      EXPECT_EQ(element["compressed"].asBool(), file.compressed);
      ASSERT_TRUE(element["repository_size"].isIntegral());
      EXPECT_EQ(element["repository_size"].asUInt64(), file.stored->Size());
      EXPECT_EQ(element["repository_uncompress_size"].asUInt64(), file.installed_size);
      // Each entry lands in the list that matches its root: kGame only in the game list.
      EXPECT_EQ(file.root == FileRoot::kGame, list == &game_files);
    }
  }
  EXPECT_EQ(launcher_files[0]["url"], "http://127.0.0.1:9/files/launcher/run-game");
  EXPECT_EQ(game_files[1]["compressed"], true);  // mixed: every second data file
  // A compressed entry's stored size differs from its installed size.
  EXPECT_NE(game_files[1]["repository_size"], game_files[1]["repository_uncompress_size"]);
}

TEST(RepositoryRequest, TakesOnlyARequestForItsOwnGame) {
  // The cases expect a default identity to accept game 55555 and to refuse 55556.
  publisher::RepositoryIdentity identity;  // game 55555
  const struct {
    const char* body;
    int error_code;
  } cases[] = {
      {R"({"game_id":55555,"branch_id":1,"target_branch_id":1,"vexa_id":0,"zone_id":0,"loomi_uin":0,)"
       R"("need_launcher":1,"region_id":0,"client_package_version_id":"","target_package_version_id":""})"
       "\n",
       0},
      {R"({"game_id":55555,"branch_id":1})", 0},
      {R"({"game_id":55556,"branch_id":1})", 2},
      {R"({"game_id":"55555","branch_id":1})", 1},
      {R"({"branch_id":1})", 1},
      {R"([55555])", 1},
      {"", 1},
      {"{\"game_id\":55555,", 1},
      {R"({"game_id":55555,"branch_id":1} trailing)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const publisher::RequestRefusal refusal = publisher::CheckRepositoryRequest(c.body, identity);
    EXPECT_EQ(refusal.error_code, c.error_code) << refusal.message;
    // An accepted request has no error answer to check.
    if (c.error_code == 0) continue;
    Json::Value answer;
    ASSERT_TRUE(ParseJsonText(publisher::BuildErrorAnswer(refusal), answer));
    EXPECT_EQ(answer["result"]["error_code"], c.error_code);
    // An error answer carries only the result, never the version info.
    EXPECT_FALSE(answer.isMember("version_info"));
  }
}

}  // namespace
