/*
 * Tests CCfgMgr, which asks a repository service for version information, parses the JSON answer
 * into a RepoInfo record, broadcasts record updates and responds, and passes a key file name to
 * the manager. BroadcastLog turns the two broadcasts into one text, and Answer, Files, KeyFiles
 * and Members build answers whose inner lists are JSON texts of their own. Some tests feed a body
 * straight to OnRequstRepoInfo. Others call Start against a loopback server and pump the HTTP loop
 * until a broadcast or a waiter shows the request has ended. ServicesFixture supplies manager_ and
 * game_info_.
 */
#include "app/services/cfg_mgr.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <optional>

#include "app/services/repo_answer.h"
#include "app/services/services_fixture.h"
#include "engine/repository_answer_limit.h"
#include "framework/http/http_test_pump.h"
#include "framework/http/http_util.h"
#include "framework/reflection/json_text.h"
#include "framework/support/loopback_http_server.h"

using namespace app;
using korlan_vexa::http_util::http_res;

namespace {

// Broadcasts in the order they arrive: "U <total> <unpacked> <game> <branch>
// <version>" for a record update, "R <ret> <key file>" for a respond.
class BroadcastLog : public framework::control_base {
 public:
  // Lines are joined with '|', so an answer that updates and then responds reads, for example, "U
  // 300 800 77 5 v9|R 0 ". A respond without a key file ends in a blank.
  BroadcastLog() {
    subscribe_typed<i_broadcast_repo_info_update>([this](std::shared_ptr<i_broadcast_repo_info_update> m) {
      const RepoInfo& r = m->repo_info;
      Add("U " + std::to_string(r.total_size) + " " + std::to_string(r.total_uncompress_size) + " " +
          std::to_string(r.game_id) + " " + std::to_string(r.branch_id) + " " + r.version_id);
    });
    subscribe_typed<i_broadcast_version_info_respond>([this](std::shared_ptr<i_broadcast_version_info_respond> m) {
      Add("R " + std::to_string(m->ret) + " " + m->key_file_path);
    });
  }
  std::string text;

 private:
  void Add(const std::string& line) { text += (text.empty() ? "" : "|") + line; }
};

// Drops the last character the compact writer emits, a newline, so the text can stand as a member
// value inside another document.
std::string Json(const Json::Value& value) {
  std::string text = framework::write_compact_json(value);
  text.pop_back();
  return text;
}

// The texts inside an answer are JSON documents of their own.
Json::Value Files(std::initializer_list<std::pair<Json::Value, Json::Value>> sizes) {
  Json::Value list(Json::arrayValue);
  for (const auto& [packed, unpacked] : sizes) {
    Json::Value file(Json::objectValue);
    file["repository_size"] = packed;
    file["repository_uncompress_size"] = unpacked;
    list.append(file);
  }
  return Json(list);
}

Json::Value KeyFiles(std::initializer_list<Json::Value> paths) {
  Json::Value list(Json::arrayValue);
  for (const Json::Value& path : paths) {
    Json::Value entry(Json::objectValue);
    entry["path"] = path;
    list.append(entry);
  }
  return Json(list);
}

// A good answer: version_info with the given members over a default set.
std::string Answer(const Json::Value& version_info_members, const Json::Value& launcher = Json::Value()) {
  Json::Value root(Json::objectValue);
  root["result"]["error_code"] = 0;
  Json::Value& info = root["version_info"];
  info["game_id"] = "77";
  info["branch_id"] = "5";
  info["version_id"] = "v9";
  info["cos_repo_files"] = Files({{100, 300}, {200, 500}});
  for (const auto& name : version_info_members.getMemberNames()) info[name] = version_info_members[name];
  if (!launcher.isNull()) root["launcher_version_info"] = launcher;
  return Json(root);
}

Json::Value Members(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value object(Json::objectValue);
  for (const auto& [name, value] : members) object[name] = value;
  return object;
}

// Nested(3) gives "[[[]]]". The tests use 100000 levels to reach past any nesting limit of the
// parser.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The record after the primed answer: one file of sizes 1 and 2, game 9, branch 9, version
// "primed".
constexpr char kPrimed[] = "U 1 2 9 9 primed";

struct AnswerCase {
  const char* name;
  std::string body;
  int32_t is_for_launcher;
  std::string broadcasts;  // after the answer; the record is kPrimed's unless an update came
  std::string key_file;    // what the manager was given ("" = not called)
};

class CfgMgrTest : public testing::Test, protected ServicesFixture {
 protected:
  // Reads the record through the i_service_get_repo_info service, as other parts would, and not
  // through a member of the object.
  RepoInfo Record(CCfgMgr&) {
    auto request = std::make_shared<i_service_get_repo_info>();
    framework::call_service(request);
    return request->repo_info;
  }
  static std::string Line(const RepoInfo& r) {
    return "U " + std::to_string(r.total_size) + " " + std::to_string(r.total_uncompress_size) + " " +
           std::to_string(r.game_id) + " " + std::to_string(r.branch_id) + " " + r.version_id;
  }
};

TEST_F(CfgMgrTest, AnswersBroadcastInOrderAndChangeTheRecordOnlyWhenGood) {
  const std::string max = "18446744073709551615";
  const std::string vi_max = "U 18446744073709551615 18446744073709551615 77 5 v9";
  // Worked cases: game files 300/800 plus launcher files 50/70 give "U 350 870". Sums of 2^64-1
  // saturate at 2^64-1. Commented files 1/2 and 3/(none) give "U 4 2". With is_for_launcher 0 the
  // key file comes from the launcher part, with "bin\run.exe" turned into "bin/run.exe". Paths
  // leaving the folder, absolute paths and paths with control characters become "launcher.exe".
  // Error code 5 responds without an update.
  const std::vector<AnswerCase> cases = {
      // The good answers of the service.
      {"sizes of game and launcher", Answer(Members({}), Members({{"cos_repo_files", Files({{50, 70}})}})), 1,
       "U 350 870 77 5 v9|R 0 ", ""},
      {"empty file list", Answer(Members({{"cos_repo_files", "[]"}})), 1, "U 0 0 77 5 v9|R 0 ", ""},
      {"key file of version_info taken for the launcher", Answer(Members({{"key_file_info", KeyFiles({"game.exe"})}})),
       1, "U 300 800 77 5 v9|R 0 game.exe", "game.exe"},
      {"key file of version_info ignored for the game", Answer(Members({{"key_file_info", KeyFiles({"game.exe"})}})), 0,
       "U 300 800 77 5 v9|R 0 ", ""},
      {"key file of the launcher part for the game",
       Answer(Members({}), Members({{"key_file_info", KeyFiles({"bin\\run.exe"})}})), 0,
       "U 300 800 77 5 v9|R 0 bin/run.exe", "bin/run.exe"},
      {"first of two key files", Answer(Members({{"key_file_info", KeyFiles({"a.exe", "b.exe"})}})), 1,
       "U 300 800 77 5 v9|R 0 a.exe", "a.exe"},
      {"largest game id", Answer(Members({{"game_id", max}})), 1, "U 300 800 18446744073709551615 5 v9|R 0 ", ""},
      {"result without error_code", R"({"result":{},"version_info":{"cos_repo_files":"[]"}})", 1, "U 0 0 0 0 |R 0 ",
       ""},
      {"error code 5", R"({"result":{"error_code":5},"version_info":{"cos_repo_files":"[]"}})", 1, "R 5 ", ""},
      // Malformed answers: each member that is not as described reads as missing.
      {"empty body", "", 1, "R 0 ", ""},
      {"not JSON", "<html>", 1, "R 0 ", ""},
      {"bare number", "42", 1, "R 0 ", ""},
      {"array root", "[]", 1, "R 0 ", ""},
      {"array root holding a result", R"([{"result":{}}])", 1, "R 0 ", ""},
      {"single quotes", R"({'result':{}})", 1, "R 0 ", ""},
      {"trailing text", R"({"result":{}} x)", 1, "R 0 ", ""},
      {"no result", R"({"version_info":{"cos_repo_files":"[]"}})", 1, "R 0 ", ""},
      {"deep nesting", Nested(100000), 1, "R 0 ", ""},
      {"result a number, no version_info", R"({"result":1})", 1, "", ""},
      {"error_code a text", R"({"result":{"error_code":"5"},"version_info":{"cos_repo_files":"[]"}})", 1,
       "U 0 0 0 0 |R 0 ", ""},
      {"error_code beyond 32 bits", R"({"result":{"error_code":4294967296}})", 1, "", ""},
      {"error_code real beyond 32 bits", R"({"result":{"error_code":1e20}})", 1, "", ""},
      {"error_code negative", R"({"result":{"error_code":-3}})", 1, "R -3 ", ""},
      {"error_code real", R"({"result":{"error_code":2.9}})", 1, "R 2 ", ""},
      {"error_code true", R"({"result":{"error_code":true}})", 1, "R 1 ", ""},
      {"version_info empty", R"({"result":{},"version_info":{}})", 1, "", ""},
      {"version_info empty array", R"({"result":{},"version_info":[]})", 1, "", ""},
      {"version_info a number", R"({"result":{},"version_info":7})", 1, "", ""},
      {"version_info an array", R"({"result":{},"version_info":[{"cos_repo_files":"[]"}]})", 1, "", ""},
      {"no cos_repo_files", R"({"result":{},"version_info":{"game_id":"1"}})", 1, "", ""},
      {"cos_repo_files not a text", R"({"result":{},"version_info":{"cos_repo_files":[]}})", 1, "", ""},
      {"cos_repo_files not JSON", Answer(Members({{"cos_repo_files", "[{"}})), 1, "", ""},
      {"cos_repo_files nested too deep", Answer(Members({{"cos_repo_files", Nested(100000)}})), 1, "", ""},
      {"cos_repo_files an object", Answer(Members({{"cos_repo_files", "{\"repository_size\":5}"}})), 1,
       "U 0 0 77 5 v9|R 0 ", ""},
      {"files that are not objects", Answer(Members({{"cos_repo_files", "[1,\"x\",null,[]]"}})), 1,
       "U 0 0 77 5 v9|R 0 ", ""},
      {"files between comments, text after the list",
       Answer(Members({{"cos_repo_files",
                        "/* files */ [{\"repository_size\":1,\"repository_uncompress_size\":2} // one\n"
                        ", {\"repository_size\":3}] and more"}})),
       1, "U 4 2 77 5 v9|R 0 ", ""},
      {"file list with a comma before its end", Answer(Members({{"cos_repo_files", "[{\"repository_size\":1},]"}})), 1,
       "", ""},
      {"empty file list holding a comment", Answer(Members({{"cos_repo_files", "[ /* none */ ]"}})), 1, "", ""},
      {"negative sizes", Answer(Members({{"cos_repo_files", Files({{-5, -1}, {10, 20}})}})), 1, "U 10 20 77 5 v9|R 0 ",
       ""},
      {"sizes beyond 64 bits", Answer(Members({{"cos_repo_files", Files({{1e30, -1e30}, {10, 20}})}})), 1,
       "U 10 20 77 5 v9|R 0 ", ""},
      {"sizes as texts, reals and true", Answer(Members({{"cos_repo_files", Files({{"100", 2.7}, {true, false}})}})), 1,
       "U 1 2 77 5 v9|R 0 ", ""},
      {"sums that would wrap saturate",
       Answer(Members({{"cos_repo_files", Files({{Json::UInt64(-1), Json::UInt64(-1)}, {Json::UInt64(-1), 1}})}}),
              Members({{"cos_repo_files", Files({{5, 5}})}})),
       1, vi_max + "|R 0 ", ""},
      {"game_id a number", Answer(Members({{"game_id", 5}})), 1, "U 300 800 0 5 v9|R 0 ", ""},
      {"game_id starting with letters", Answer(Members({{"game_id", "abc1"}})), 1, "U 300 800 0 5 v9|R 0 ", ""},
      {"game_id with a sign", Answer(Members({{"game_id", "-1"}})), 1, "U 300 800 0 5 v9|R 0 ", ""},
      {"branch_id beyond 32 bits", Answer(Members({{"branch_id", "99999999999"}})), 1, "U 300 800 77 0 v9|R 0 ", ""},
      {"branch_id as atoi reads it", Answer(Members({{"branch_id", " 12x"}})), 1, "U 300 800 77 12 v9|R 0 ", ""},
      {"branch_id an object", Answer(Members({{"branch_id", Members({})}})), 1, "U 300 800 77 0 v9|R 0 ", ""},
      {"version_id a number", Answer(Members({{"version_id", 9}})), 1, "U 300 800 77 5 |R 0 ", ""},
      {"key_file_info not a text", Answer(Members({{"key_file_info", Json::Value(Json::arrayValue)}})), 1,
       "U 300 800 77 5 v9|R 0 ", ""},
      {"key_file_info not JSON", Answer(Members({{"key_file_info", "[{"}})), 1, "U 300 800 77 5 v9|R 0 ", ""},
      {"key_file_info an object", Answer(Members({{"key_file_info", "{\"path\":\"a.exe\"}"}})), 1,
       "U 300 800 77 5 v9|R 0 ", ""},
      {"key_file_info empty", Answer(Members({{"key_file_info", "[]"}})), 1, "U 300 800 77 5 v9|R 0 ", ""},
      {"key_file_info of numbers", Answer(Members({{"key_file_info", "[1]"}})), 1, "U 300 800 77 5 v9|R 0 ", ""},
      {"path not a text", Answer(Members({{"key_file_info", KeyFiles({5})}})), 1, "U 300 800 77 5 v9|R 0 ", ""},
      {"path leaving the folder", Answer(Members({{"key_file_info", KeyFiles({"..\\..\\evil.sh"})}})), 1,
       "U 300 800 77 5 v9|R 0 launcher.exe", "launcher.exe"},
      {"absolute path", Answer(Members({{"key_file_info", KeyFiles({"/bin/sh"})}})), 1,
       "U 300 800 77 5 v9|R 0 launcher.exe", "launcher.exe"},
      {"path with a control character", Answer(Members({{"key_file_info", KeyFiles({"a\nb.exe"})}})), 1,
       "U 300 800 77 5 v9|R 0 launcher.exe", "launcher.exe"},
      {"launcher part a number", Answer(Members({}), 5), 0, "U 300 800 77 5 v9|R 0 ", ""},
      {"launcher files not JSON", Answer(Members({}), Members({{"cos_repo_files", "oops"}})), 1,
       "U 300 800 77 5 v9|R 0 ", ""},
      {"launcher files not a text", Answer(Members({}), Members({{"cos_repo_files", 7}})), 1, "U 300 800 77 5 v9|R 0 ",
       ""},
  };
  // Priming first gives each case a known record, so an answer that changes nothing leaves kPrimed
  // behind.
  const std::string primed_answer =
      R"({"result":{},"version_info":{"game_id":"9","branch_id":"9","version_id":"primed","cos_repo_files":"[{\"repository_size\":1,\"repository_uncompress_size\":2}]"}})";
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new manager per case, with is_for_launcher set before any answer. The key file name is
    // cleared after priming, so only the case's answer can set it.
    CCfgMgr cfg(manager_);
    game_info_.is_for_launcher = c.is_for_launcher;
    http_res primed;
    primed.body = primed_answer;
    cfg.OnRequstRepoInfo(primed);
    manager_->key_file_name_.clear();
    // The log is created after priming, so it sees only the case's broadcasts.
    BroadcastLog log;
    http_res result;
    result.body = c.body;
    result.http_code = 200;
    cfg.OnRequstRepoInfo(result);
    EXPECT_EQ(log.text, c.broadcasts);
    // An update carries a copy of the new record; without one it is unchanged.
    if (c.broadcasts.rfind("U ", 0) != 0) {
      // An answer whose broadcasts do not start with an update must leave the primed record
      // untouched.
      EXPECT_EQ(Line(Record(cfg)), kPrimed);
    }
    EXPECT_EQ(manager_->key_file_name_, c.key_file);
  }
}

TEST_F(CfgMgrTest, TheRecordIsFirstFilledFromTheGameInformationOnce) {
  CCfgMgr cfg(manager_);
  const RepoInfo first = Record(cfg);
  // These values come from the fixture's game information. The second Record below leaves its call
  // count unchanged, so the fill happens once.
  EXPECT_EQ(first.game_id, 1001u);
  EXPECT_EQ(first.branch_id, 3);
  EXPECT_EQ(first.promote_id, "promo");
  EXPECT_EQ(first.total_size, 4096u);
  EXPECT_EQ(first.total_uncompress_size, 0u);
  EXPECT_EQ(first.version_id, "");
  const int calls = game_info_.calls;
  Record(cfg);
  EXPECT_EQ(game_info_.calls, calls);
  // A good answer keeps the promote id of the first fill.
  http_res result;
  // A good answer replaces the game id with 77 but keeps "promo" from the first fill.
  result.body = Answer(Members({}));
  cfg.OnRequstRepoInfo(result);
  EXPECT_EQ(Record(cfg).promote_id, "promo");
  EXPECT_EQ(Record(cfg).game_id, 77u);
}

TEST_F(CfgMgrTest, TheRequestBodyIsTheGameInformationsIdsAndFixedValues) {
  LoopbackHttpServer server;
  manager_->repo_uri_ = server.Url("/echo");
  // The request body carries 2^64-1 as an unsigned number, and -7 both as branch_id and as
  // target_branch_id. The other members are the fixed values in the expected text.
  game_info_.game_id = 18446744073709551615ull;
  game_info_.branch_id = -7;
  CCfgMgr cfg(manager_);
  BroadcastLog log;
  cfg.Start();
  ASSERT_TRUE(http_test::PumpUntil([&log] { return !log.text.empty(); }));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].body,
            "{\"branch_id\":-7,\"client_package_version_id\":\"\",\"game_id\":18446744073709551615,"
            "\"loomi_uin\":0,\"need_launcher\":1,\"region_id\":0,\"target_branch_id\":-7,"
            "\"target_package_version_id\":\"\",\"vexa_id\":0,\"zone_id\":0}\n");
  // The echo is no JSON: a respond with "ret" 0 and nothing else.
  EXPECT_EQ(log.text, "R 0 ");
}

// The download stage waits with its session until the program's own request
// has ended: every outcome ends it, also the ones that broadcast nothing.
TEST_F(CfgMgrTest, AWaiterIsCalledOnceTheRequestHasEndedWhateverItsOutcome) {
  LoopbackHttpServer server;
  RefusingPort refusing;
  server.Serve("good", Answer(Members({{"key_file_info", KeyFiles({"game-launcher"})}})));
  server.Serve("no-version", R"({"result":{"error_code":0}})");
  server.Serve("files-not-json", Answer(Members({{"cos_repo_files", "[{"}})));
  // seen is the broadcasts, " / ", then the key file at the moment the waiter ran. A 503 answer is
  // still parsed like a good one. A refused connection responds with 0 and gives no key file. An
  // empty URL broadcasts nothing, yet the waiter still runs.
  const struct {
    const char* name;
    std::string url;
    std::string seen;  // broadcasts and key file when the waiter was called
  } rows[] = {
      {"good answer", server.Url("/served/good"), "U 300 800 77 5 v9|R 0 game-launcher / game-launcher"},
      {"no version_info: nothing broadcast", server.Url("/served/no-version"), " / "},
      {"file list not JSON: nothing broadcast", server.Url("/served/files-not-json"), " / "},
      {"error status", server.Url("/served/good?status=503"), "U 300 800 77 5 v9|R 0 game-launcher / game-launcher"},
      {"connection refused", refusing.Url("/repository"), "R 0  / "},
      {"refused by the runner", "", " / "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    manager_->repo_uri_ = row.url;
    manager_->key_file_name_.clear();
    BroadcastLog log;
    CCfgMgr cfg(manager_);
    cfg.Start();
    framework::LifetimeToken owner;
    std::optional<std::string> seen;
    // The waiter is registered after Start, so it waits for that request. Pumping until seen is
    // set shows the waiter ran.
    cfg.WhenRequestsSettled([&] { seen = log.text + " / " + manager_->key_file_name_; }, owner);
    ASSERT_TRUE(http_test::PumpUntil([&seen] { return seen.has_value(); }));
    EXPECT_EQ(*seen, row.seen);
    EXPECT_FALSE(cfg.HasOutstandingRequests());
  }
}

TEST_F(CfgMgrTest, AWaiterWaitsForTheRequestsBeforeItOnlyAndNotForAnOwnerThatHasGone) {
  LoopbackHttpServer server;
  CCfgMgr cfg(manager_);
  framework::LifetimeToken owner;
  int at_once = 0;
  // With no request outstanding the waiter runs inside the call itself.
  cfg.WhenRequestsSettled([&at_once] { ++at_once; }, owner);
  EXPECT_EQ(at_once, 1) << "nothing outstanding: called inside the call";

  manager_->repo_uri_ = server.Url("/gated");
  cfg.Start();
  std::vector<std::string> calls;
  cfg.WhenRequestsSettled([&calls] { calls.push_back("first"); }, owner);
  {
    // gone is destroyed at the end of this block, so the waiter tied to it never runs.
    framework::LifetimeToken gone;
    cfg.WhenRequestsSettled([&calls] { calls.push_back("gone"); }, gone);
  }
  // A later request that is never answered (the retry button's, say).
  manager_->repo_uri_ = server.Url("/silent");
  // The second request goes to /silent and is never answered, so the waiter registered after it,
  // "second", never runs here.
  cfg.Start();
  cfg.WhenRequestsSettled([&calls] { calls.push_back("second"); }, owner);
  // The loop is pumped until the server has counted one request, and posted work is then run. No
  // waiter has run while the gated answer is held.
  ASSERT_TRUE(http_test::PumpUntil([&server] { return server.RequestCount() == 1; }));
  http_test::PumpPostedWork();
  EXPECT_TRUE(calls.empty()) << "the held request holds every waiter";

  // Opening the gate ends the first request, so "first" runs. "gone" is dropped, and "second"
  // still waits on the silent request, which is why requests stay outstanding.
  server.OpenGate();
  ASSERT_TRUE(http_test::PumpUntil([&server] { return server.RequestCount() == 2; }));
  http_test::PumpPostedWork();
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  EXPECT_TRUE(cfg.HasOutstandingRequests());
}

// The program's repository request takes what the engine's takes, and no
// more: an answer of a megabyte counted as it arrives is read; one announced
// a byte beyond the engine's limit is refused before its body comes, as if
// nothing had arrived.
TEST_F(CfgMgrTest, TheRepositoryAnswerIsTakenUpToTheEnginesLimit) {
  LoopbackHttpServer server;
  server.Serve("repo", Answer(Members({})));
  // 1 << 20 is 1048576 bytes of padding, sent chunked and counted as it arrives, and it is read.
  // An announced length of the engine's limit plus one is refused before the body, leaving only "R
  // 0 ".
  const struct {
    std::string query;
    const char* broadcasts;
  } cases[] = {
      {"?chunked=1&pad=" + std::to_string(1 << 20), "U 300 800 77 5 v9|R 0 "},
      {"?pad=" + std::to_string(engine::kMaxRepositoryAnswerBytes + 1), "R 0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    manager_->repo_uri_ = server.Url("/served/repo" + c.query);
    CCfgMgr cfg(manager_);
    BroadcastLog log;
    cfg.Start();
    // Pumps until a respond appears, which happens in both cases.
    ASSERT_TRUE(http_test::PumpUntil([&log] { return log.text.find("R ") != std::string::npos; }));
    EXPECT_EQ(log.text, c.broadcasts);
  }
}

TEST_F(CfgMgrTest, AnAnswerAfterTheServiceIsGoneIsDropped) {
  LoopbackHttpServer server;
  manager_->repo_uri_ = server.Url("/echo");
  BroadcastLog log;
  {
    // The manager is destroyed while its request is still in flight.
    CCfgMgr cfg(manager_);
    cfg.Start();
  }
  bool done = false;
  // A second request to the same server gives a point by which the first one's answer has had time
  // to arrive. The log must still be empty.
  korlan_vexa::http_util::post_json(server.Url("/echo"), "{}", 100, [&done](const http_res&) { done = true; });
  ASSERT_TRUE(http_test::PumpUntil([&done] { return done; }));
  EXPECT_EQ(log.text, "");
}

}  // namespace
