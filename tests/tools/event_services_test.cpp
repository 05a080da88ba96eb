/*
 * Checks the publisher's /report endpoint and short-link lookup through the PublisherTest fixture.
 * Post sends a request, Control injects faults or clears state, GetJson reads the kept reports,
 * and Requests reads the request log.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "tools/publisher/publisher_server.h"
#include "tools/publisher/short_link_endpoint.h"
#include "tools/support/publisher_fixture.h"

namespace {

// The encoded %2F in game_id must reach the request log undecoded.
const std::string kLookup = std::string(publisher::kShortLinkPath) + "?sdk_version=2.0&source=1&game_id=1%2F2";

TEST_F(PublisherTest, KeepsEveryAcceptedReportWholeInTheOrderItCame) {
  StartPublisher();
  // Reports longer than the request log keeps of a body must come whole.
  const std::string long_ext(6000, 'x');
  const std::string reports[] = {
      R"({"action":"launch_downloader","ext_content":""})",
      R"({"action":"intl_ua","ext_content":")" + long_ext + R"("})",
      R"({"action":"start_download"})",
  };
  for (const std::string& report : reports) {
    const auto [status, answer] = Post("/report", report);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(answer, "{\"result\":{\"error_code\":0}}\n");
  }
  const struct {
    const char* body;
  } refused[] = {{""}, {"not json"}, {"[1]"}, {R"({"action":5})"}, {R"({"ext_content":"x"})"}, {R"({"action":"a"} x)"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.body);
    const auto [status, answer] = Post("/report", c.body);
    EXPECT_EQ(status, 400);
    Json::Value parsed;
    ASSERT_TRUE(ParseJsonText(answer, parsed)) << answer;
    EXPECT_EQ(parsed["result"]["error_code"], 1);
  }
  // A report the endpoint fails on purpose is not taken.
  Control(R"({"faults":[{"kind":"status","value":503,"count":1,"path":"/report"}]})");
  EXPECT_EQ(Post("/report", R"({"action":"download_success"})").first, 503);

  const Json::Value kept = GetJson("/reports");
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0]["action"], "launch_downloader");
  EXPECT_EQ(kept[1]["ext_content"].asString(), long_ext);
  EXPECT_EQ(kept[2]["action"], "start_download");
  const Json::Value requests = Requests();
  // 3 accepted, 6 refused and 1 faulted report make 10 logged requests. Index 3 is the first
  // refusal and index 9 is the faulted one.
  ASSERT_EQ(requests.size(), 10u);
  EXPECT_EQ(requests[3]["status"], 400);
  EXPECT_EQ(requests[9]["status"], 503);
  EXPECT_EQ(requests[9]["faults"], "status");

  // Clearing the request log also empties the kept reports.
  Control(R"({"clear_requests":true})");
  EXPECT_EQ(GetJson("/reports").size(), 0u);
}

TEST_F(PublisherTest, AnswersTheShortLinkLookupWithItsLongCodeAndRecordsTheQuery) {
  publisher::ServerSettings settings;
  settings.long_code = "long-code-for-the-test";
  StartPublisher(SmallGame(), settings);
  const auto [status, answer] = Post(kLookup, R"({"code":"ssss"})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(answer, "{\"code\":\"long-code-for-the-test\"}\n");
  for (const char* body : {"", "{}", R"({"code":1})", "[\"code\"]"}) {
    EXPECT_EQ(Post(kLookup, body).first, 400) << body;
  }
  Control(std::string(R"({"faults":[{"kind":"status","value":404,"count":1,"path":")") + publisher::kShortLinkPath +
          R"("}]})");
  EXPECT_EQ(Post(kLookup, R"({"code":"ssss"})").first, 404);
  // Only the exact path is the lookup; a dot stands for itself.
  EXPECT_EQ(Post("/api/v1/trevaneXplatform.game.MarlowProxy/Short2Long", R"({"code":"s"})").first, 404);

  const Json::Value requests = Requests();
  // 1 answered lookup, 4 refused bodies, 1 faulted lookup and 1 wrong path make 7. The wrong path
  // was sent with no query.
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[0]["path"], publisher::kShortLinkPath);
  EXPECT_EQ(requests[0]["query"], "sdk_version=2.0&source=1&game_id=1%2F2");
  EXPECT_EQ(requests[0]["body"], R"({"code":"ssss"})");
  EXPECT_EQ(requests[5]["status"], 404);
  EXPECT_EQ(requests[6]["query"], "");
}

}  // namespace
