/*
 * Drives an in-process PublisherServer through the PublisherTest fixture, over a small game of
 * three files of 3,000, 200,000 and 0 bytes. Faults reach the server in two ways: at start through
 * ServerSettings, or while it runs through Control, whose JSON replaces the whole rule list. A
 * change to the rules also lets go of answers held by stall, drip or throttle. Requests returns
 * the log of repository and file requests, each with the faults it took, written when the request
 * is taken rather than when it is answered. Fetch reports whether a body arrived in full, so cuts
 * and outages can be told from short files.
 */
#include "tools/publisher/publisher_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "tools/support/publisher_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A repository request that gets error_code 0.
constexpr const char* kGoodRequest = R"({"game_id":55555,"branch_id":1})";
constexpr const char* kSmall = "/files/game/data/0000.dat";  // 3,000 bytes
constexpr const char* kLarge = "/files/game/data/0001.dat";  // 200,000 bytes
constexpr const char* kEmpty = "/files/game/data/0002.dat";  // 0 bytes

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST_F(PublisherTest, AnswersTheRepositoryRequestAndRecordsIt) {
  StartPublisher();
  // The answer is a version listing whose file list is itself a JSON string.
  const auto [status, text] = Post("/repository", kGoodRequest);
  EXPECT_EQ(status, 200);
  Json::Value answer;
  ASSERT_TRUE(ParseJsonText(text, answer)) << text;
  EXPECT_EQ(answer["result"]["error_code"], 0);
  Json::Value files;
  // cos_repo_files is parsed a second time; its first entry is kSmall under the server's own base
  // URL.
  ASSERT_TRUE(ParseJsonText(answer["version_info"]["cos_repo_files"].asString(), files));
  EXPECT_EQ(files[0]["url"], server_->base_url() + kSmall);

  // A body that is not JSON still gets HTTP 200, and the failure is carried as error_code 1.
  const auto [refused_status, refused_text] = Post("/repository", "not json");
  EXPECT_EQ(refused_status, 200);
  ASSERT_TRUE(ParseJsonText(refused_text, answer));
  EXPECT_EQ(answer["result"]["error_code"], 1);

  // Both repository posts are logged with their method, path and raw body.
  const Json::Value requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/repository");
  EXPECT_EQ(requests[0]["body"], kGoodRequest);
  EXPECT_EQ(requests[1]["body"], "not json");
}

TEST_F(PublisherTest, ServesWholeFilesAndSingleRanges) {
  StartPublisher();
  const std::string small = StoredBytes(kSmall);
  const struct {
    const char* path;
    const char* range;
    int status;
    const char* content_range;
    std::string body;
  } cases[] = {
      {kSmall, "", 200, "", small},
      {kSmall, "bytes=0-9", 206, "bytes 0-9/3000", small.substr(0, 10)},
      {kSmall, "bytes=2990-", 206, "bytes 2990-2999/3000", small.substr(2990)},
      {kSmall, "bytes=-3", 206, "bytes 2997-2999/3000", small.substr(2997)},
      {kSmall, "bytes=3000-", 416, "bytes */3000", ""},
      {kSmall, "bytes=0-1,5-6", 200, "", small},
      {kLarge, "bytes=100000-", 206, "bytes 100000-199999/200000", StoredBytes(kLarge).substr(100000)},
      {kEmpty, "", 200, "", ""},
      {kEmpty, "bytes=0-", 416, "bytes */0", ""},
      {"/files/launcher/game-launcher", "", 200, "", kLauncherBytes},
      {"/files/game/data/0009.dat", "", 404, "", "not found\n"},
      {"/files/game/../data/0000.dat", "", 404, "", "not found\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.range);
    const Fetched fetched = Fetch(c.path, c.range);
    EXPECT_TRUE(fetched.completed);
    EXPECT_EQ(fetched.status, c.status);
    EXPECT_EQ(fetched.content_range, c.content_range);
    EXPECT_EQ(fetched.body, c.body);
  }
  httplib::Client client("127.0.0.1", server_->port());
  // HEAD gives the full length without a body.
  const httplib::Result head = client.Head(kLarge);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), "200000");
  EXPECT_EQ(head->body, "");
  const Json::Value requests = Requests();
  // Each fetch and the HEAD are logged in order. Index 1 is the "bytes=0-9" fetch, 4 is the 416
  // one, 10 is the missing file, and the last is the HEAD.
  ASSERT_EQ(requests.size(), std::size(cases) + 1);
  EXPECT_EQ(requests[static_cast<int>(std::size(cases))]["method"], "HEAD");
  EXPECT_EQ(requests[1]["range"], "bytes=0-9");
  EXPECT_EQ(requests[1]["status"], 206);
  EXPECT_EQ(requests[4]["status"], 416);
  EXPECT_EQ(requests[10]["status"], 404);
}

TEST_F(PublisherTest, AStatusFaultAnswersForItsCountThenTheFileComes) {
  publisher::ServerSettings settings;
  std::string why;
  publisher::FaultRule rule;
  // The rule names kLarge with count 2, so only the next two requests for that file see it.
  ASSERT_TRUE(publisher::ParseFaultOption(std::string("status,500,2,") + kLarge, rule, why)) << why;
  settings.faults.push_back(rule);
  StartPublisher(SmallGame(), settings);
  // A request for another file leaves the count untouched.
  EXPECT_EQ(Fetch(kSmall).status, 200);  // another file is not touched
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Fetched fetched = Fetch(kLarge, "bytes=10-");  // a status wins over the range
    EXPECT_EQ(fetched.status, 500);
    EXPECT_EQ(fetched.content_range, "");
    // The status answer carries no Content-Range and a short text body.
    EXPECT_EQ(fetched.body, "status 500\n");
  }
  // The third request for kLarge comes after the count is spent, so the stored bytes arrive.
  EXPECT_EQ(Fetch(kLarge).body, StoredBytes(kLarge));
  // Entry 0 is the kSmall fetch, so entry 1 is the first kLarge fetch, which took the status.
  EXPECT_EQ(Requests()[1]["faults"], "status");

  Control(R"({"faults":[{"kind":"status","value":503}]})");  // every file, always
  for (const char* path : {kSmall, kLarge, kEmpty, kSmall}) EXPECT_EQ(Fetch(path).status, 503) << path;
  EXPECT_EQ(Post("/repository", kGoodRequest).first, 200);  // "*" is files only
  // A rule naming /repository reaches it, and count 1 makes it apply once.
  Control(R"({"faults":[{"kind":"status","value":502,"count":1,"path":"/repository"}]})");
  EXPECT_EQ(Post("/repository", kGoodRequest).first, 502);
  EXPECT_EQ(Post("/repository", kGoodRequest).first, 200);
}

TEST_F(PublisherTest, ACutDropsTheConnectionAfterItsBytesAndARangeFetchesTheRest) {
  StartPublisher();
  const std::string large = StoredBytes(kLarge);
  // No path means "*", so the next file request is cut, whichever file it asks for.
  Control(R"({"faults":[{"kind":"cut","value":70000,"count":1}]})");
  const Fetched cut = Fetch(kLarge);
  // The 200 header and the first 70000 bytes were sent before the connection closed, so the fetch
  // is incomplete.
  EXPECT_FALSE(cut.completed);
  EXPECT_EQ(cut.status, 200);
  EXPECT_EQ(cut.body, large.substr(0, 70000));
  // A range from the cut point fetches the remainder, and the two parts join into the whole file.
  const Fetched rest = Fetch(kLarge, "bytes=70000-");
  EXPECT_TRUE(rest.completed);
  EXPECT_EQ(rest.status, 206);
  EXPECT_EQ(cut.body + rest.body, large);

  // A cut at 0 closes the connection before any body byte.
  Control(R"({"faults":[{"kind":"cut","value":0,"count":1}]})");
  const Fetched nothing = Fetch(kSmall);
  EXPECT_FALSE(nothing.completed);
  EXPECT_EQ(nothing.body, "");
}

TEST_F(PublisherTest, CorruptBytesKeepTheirNumberButNotTheirValue) {
  StartPublisher();
  const std::string small = StoredBytes(kSmall);
  Control(R"({"faults":[{"kind":"corrupt","count":1}]})");
  // The range puts the corrupted bytes at offset 100 in the file.
  const Fetched wrong = Fetch(kSmall, "bytes=100-");
  ASSERT_TRUE(wrong.completed);
  ASSERT_EQ(wrong.body.size(), small.size() - 100);
  for (size_t i = 0; i < wrong.body.size(); ++i) {
    // Each byte comes back bitwise inverted, so inverting it again gives the stored byte.
    ASSERT_EQ(static_cast<char>(~wrong.body[i]), small[100 + i]) << i;
  }
  // Count 1 is spent, so the next fetch is clean.
  EXPECT_EQ(Fetch(kSmall).body, small);
}

TEST_F(PublisherTest, AStallHoldsTheAnswerForItsTimeOrUntilTheRulesChange) {
  StartPublisher();
  // The value is a hold time in milliseconds; 1000 holds the answer for at least one second.
  Control(R"({"faults":[{"kind":"stall","value":1000,"count":1}]})");
  Clock::time_point start = Clock::now();
  EXPECT_EQ(Fetch(kSmall).body, StoredBytes(kSmall));
  EXPECT_GE(SecondsSince(start), 1.0);
  start = Clock::now();
  EXPECT_TRUE(Fetch(kSmall).completed);  // the count is used up
  EXPECT_LT(SecondsSince(start), 0.9);

  // Without a value the stall has no time limit and holds until the rules change.
  Control(R"({"faults":[{"kind":"stall","count":1}]})");
  std::future<Fetched> held = std::async(std::launch::async, [this] { return Fetch(kSmall); });
  EXPECT_EQ(held.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  const Json::Value requests = Requests();
  // The held request is already logged as having taken the stall.
  EXPECT_EQ(requests[requests.size() - 1]["faults"], "stall");  // taken, not answered
  // Replacing the rules with an empty list lets go of the held answer, which then arrives whole.
  Control(R"({"faults":[]})");
  ASSERT_EQ(held.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(held.get().body, StoredBytes(kSmall));
}

// A drip sends the right bytes, one at a time, until the rules change; the
// repository's answer drips too when the rule names it.
TEST_F(PublisherTest, ADripSendsOneByteAtATimeUntilTheRulesChange) {
  StartPublisher();
  const std::string small = StoredBytes(kSmall);
  // The range from 2950 leaves 50 bytes; at 20 ms each they take at least 1 s.
  Control(R"({"faults":[{"kind":"drip","value":20,"count":1,"path":"/files/game/data/0000.dat"}]})");
  Clock::time_point start = Clock::now();
  std::future<Fetched> dripping = std::async(std::launch::async, [this] { return Fetch(kSmall, "bytes=2950-"); });
  ASSERT_EQ(dripping.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(dripping.get().body, small.substr(2950));
  EXPECT_GE(SecondsSince(start), 50 * 0.02);
  EXPECT_EQ(Requests()[0]["faults"], "drip");
  EXPECT_EQ(Fetch(kSmall).body, small);  // the count is used up

  // No count, so every repository answer drips; 50 ms per byte keeps the answer from finishing
  // within 500 ms.
  Control(R"({"faults":[{"kind":"drip","value":50,"path":"/repository"}]})");
  start = Clock::now();
  std::future<std::pair<int, std::string>> repository =
      std::async(std::launch::async, [this] { return Post("/repository", kGoodRequest); });
  EXPECT_EQ(repository.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  // Clearing the rules ends the drip, and the rest of the answer still arrives complete.
  Control(R"({"faults":[]})");
  ASSERT_EQ(repository.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto [status, body] = repository.get();
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("\"cos_repo_files\""), std::string::npos);
}

// One delay per repository request, in the order they come: a later
// request is answered before an earlier one still held.
TEST_F(PublisherTest, RepositoryDelaysHoldTheAnswersToTheNextRequestsInTurn) {
  publisher::ServerSettings settings;
  // A single delay, so only the first repository request is held.
  settings.repository_delays_ms = {1500};
  StartPublisher(SmallGame(), settings);
  const Clock::time_point start = Clock::now();
  std::future<std::pair<int, std::string>> first =
      std::async(std::launch::async, [this] { return Post("/repository", kGoodRequest); });
  // Polls the log until the first request has been taken, so the second is sure to come after it.
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
  while (Requests().size() < 1 && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(Requests().size(), 1u) << "the first request never came";
  EXPECT_EQ(Post("/repository", kGoodRequest).first, 200);
  // The second answer must not queue behind the first one's 1500 ms delay.
  EXPECT_LT(SecondsSince(start), 1.4) << "the second request waited for the first one's delay";
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(first.get().first, 200);
  EXPECT_GE(SecondsSince(start), 1.5);
  const Json::Value requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The list held one delay, so the second request took none.
  EXPECT_EQ(requests[0]["faults"], "delay");  // recorded when taken, before the answer
  EXPECT_EQ(requests[1]["faults"], "");

  // Set anew through the control, the list starts again with the next request.
  Control(R"({"repository_delays":[5,"x"]})", 400);
  // Bad entries are refused with 400: a non-integer or negative entry, or a value that is not an
  // array.
  Control(R"({"repository_delays":[-5]})", 400);
  Control(R"({"repository_delays":7})", 400);
  // The single delay was spent, so the list is empty.
  EXPECT_EQ(Control("{}")["repository_delays"], Json::Value(Json::arrayValue));
  // Next the 0 delay is taken, then 600 ms, after which the list is empty again.
  const Json::Value state = Control(R"({"repository_delays":[0,600]})");
  ASSERT_EQ(state["repository_delays"].size(), 2u);
  EXPECT_EQ(state["repository_delays"][1], 600);
  Post("/repository", kGoodRequest);
  const Clock::time_point second = Clock::now();
  Post("/repository", kGoodRequest);
  EXPECT_GE(SecondsSince(second), 0.6);
  EXPECT_EQ(Control("{}")["repository_delays"].size(), 0u);
}

TEST_F(PublisherTest, AThrottleSlowsTransfersAndCanBeLiftedWhileOneRuns) {
  StartPublisher();
  // At 400000 bytes per second the 200000-byte file takes about 0.5 s, hence the bounds of 0.4 s
  // and 3 s.
  Control(R"({"faults":[{"kind":"throttle","value":400000}]})");
  Clock::time_point start = Clock::now();
  EXPECT_EQ(Fetch(kLarge).body, StoredBytes(kLarge));
  EXPECT_GE(SecondsSince(start), 0.4);
  EXPECT_LT(SecondsSince(start), 3.0);

  Control(R"({"faults":[{"kind":"throttle","value":10000}]})");  // 20 s for the file
  start = Clock::now();
  std::future<Fetched> slow = std::async(std::launch::async, [this] { return Fetch(kLarge); });
  EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Lifting the throttle mid-transfer lets the running fetch finish long before its 20 s.
  Control(R"({"faults":[]})");
  ASSERT_EQ(slow.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(slow.get().body, StoredBytes(kLarge));
  EXPECT_LT(SecondsSince(start), 3.0);
}

TEST_F(PublisherTest, StopEndsHeldAndThrottledAnswersPromptly) {
  StartPublisher();
  // The stall has no time limit, and the throttle sends 1000 bytes per second to a 200000-byte
  // file, so neither answer can finish on its own.
  Control(R"({"faults":[{"kind":"stall","count":1,"path":"/files/game/data/0000.dat"},)"
          R"({"kind":"throttle","value":1000,"path":"/files/game/data/0001.dat"}]})");
  std::future<Fetched> held = std::async(std::launch::async, [this] { return Fetch(kSmall); });
  std::future<Fetched> slow = std::async(std::launch::async, [this] { return Fetch(kLarge); });
  // Gives both requests time to be taken before the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Clock::time_point start = Clock::now();
  server_->Stop();
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_FALSE(slow.get().completed);
  // The held request never gets the file's bytes.
  EXPECT_NE(held.get().body, StoredBytes(kSmall));
}

// A stop that came before the server ran used to be lost, and the stop then
// waited for ever.
TEST_F(PublisherTest, AStopRightAfterTheStartEndsTheServer) {
  StartPublisher();
  // Twenty rounds make a stop that follows the start at once likely to race the server's start-up.
  for (int round = 0; round < 20; ++round) {
    // A separate server on its own port, stopped from another thread right after Start.
    publisher::PublisherServer server(game_, {});
    std::string why;
    ASSERT_TRUE(server.Start(why)) << why;
    std::future<void> stopped = std::async(std::launch::async, [&server] { server.Stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "round " << round;
  }
}

// Polls `fetch` every 20 ms until `done` holds for its result; false after `limit`.
bool FetchUntil(const std::function<Fetched()>& fetch, const std::function<bool(const Fetched&)>& done,
                std::chrono::milliseconds limit) {
  const Clock::time_point give_up = Clock::now() + limit;
  while (Clock::now() < give_up) {
    // Each poll makes one full fetch, so a fetch slower than the limit still runs to its end.
    if (done(fetch())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(PublisherTest, AnOutageRefusesConnectionsForItsTimeThenServesOnTheSamePort) {
  StartPublisher();
  const int port = server_->port();
  // The trigger is kSmall with count 1, and it is held for 1500 ms.
  Control(R"({"faults":[{"kind":"outage","value":1500,"count":1,"path":"/files/game/data/0000.dat"}]})");
  const Clock::time_point start = Clock::now();
  const Fetched trigger = Fetch(kSmall);
  // The triggering request is dropped without any answer.
  EXPECT_FALSE(trigger.completed);
  EXPECT_TRUE(trigger.body.empty());
  const auto fetch_large = [this] { return Fetch(kLarge); };
  // A status of 0 means the connection was refused, which shows the server stopped listening.
  EXPECT_TRUE(FetchUntil(
      fetch_large, [](const Fetched& f) { return f.status == 0; }, std::chrono::seconds(1)))
      << "connections were never refused";
  EXPECT_TRUE(FetchUntil(
      fetch_large, [](const Fetched& f) { return f.completed; }, std::chrono::seconds(10)))
      << "the publisher did not come back";
  // Serving again no earlier than the outage time, and on the same port.
  EXPECT_GE(SecondsSince(start), 1.5);
  EXPECT_EQ(server_->port(), port);
  EXPECT_EQ(Fetch(kSmall).body, StoredBytes(kSmall));  // the count is used up
  const Json::Value requests = Requests();
  ASSERT_GT(requests.size(), 0u);
  // The trigger is logged first, and the refused attempts during the outage are not answered.
  EXPECT_EQ(requests[0]["path"], kSmall);
  EXPECT_EQ(requests[0]["faults"], "outage");
}

TEST_F(PublisherTest, AnOutageForGoodLastsUntilTheStop) {
  StartPublisher();
  // No value and no count: the outage lasts until the stop.
  Control(R"({"faults":[{"kind":"outage","path":"/repository"}]})");
  // Status 0: the connection closed before any answer was sent.
  EXPECT_EQ(Post("/repository", kGoodRequest).first, 0);  // cut before its body
  const auto fetch_small = [this] { return Fetch(kSmall); };
  EXPECT_TRUE(FetchUntil(
      fetch_small, [](const Fetched& f) { return f.status == 0; }, std::chrono::seconds(1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The server is still refusing after half a second.
  EXPECT_EQ(Fetch(kSmall).status, 0);
  const Clock::time_point start = Clock::now();
  // Stop must still return while nothing is listening.
  server_->Stop();
  EXPECT_LT(SecondsSince(start), 5.0);
}

TEST_F(PublisherTest, ARedirectSendsThePathAndQueryToTheTarget) {
  publisher::ServerSettings settings;
  // Used only as the redirect target; the client here does not follow it.
  settings.redirect_target = "http://127.0.0.1:9";
  settings.faults.push_back([] {
    publisher::FaultRule rule;
    std::string why;
    EXPECT_TRUE(publisher::ParseFaultOption("redirect,307,1,/repository", rule, why)) << why;
    return rule;
  }());
  StartPublisher(SmallGame(), settings);
  httplib::Client client("127.0.0.1", server_->port());
  const httplib::Result moved = client.Post("/repository?from=test", kGoodRequest, "application/json");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 307);
  // Location is the target with the request's path and query appended.
  EXPECT_EQ(moved->get_header_value("Location"), "http://127.0.0.1:9/repository?from=test");
  EXPECT_EQ(Post("/repository", kGoodRequest).first, 200);  // its one use is over
  EXPECT_EQ(Requests()[0]["faults"], "redirect");

  // Without a target a redirect rule is refused, from the start or later.
  publisher::ServerSettings bare;
  publisher::PublisherServer no_target(game_, bare);
  std::string why;
  ASSERT_TRUE(no_target.Start(why)) << why;
  httplib::Client control("127.0.0.1", no_target.port());
  // Without a target, a live redirect rule is refused with 400.
  const httplib::Result refused =
      control.Post("/control", R"({"faults":[{"kind":"redirect","value":302}]})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  no_target.Stop();
  // The same redirect rule given at start makes Start fail, and the reason mentions redirect.
  bare.faults = settings.faults;
  publisher::PublisherServer never(game_, bare);
  EXPECT_FALSE(never.Start(why));
  EXPECT_NE(why.find("redirect"), std::string::npos) << why;
}

TEST_F(PublisherTest, ControlTakesAllOrNothingAndReplacesTheAnswerOnRequest) {
  StartPublisher();
  Control(R"({"faults":[{"kind":"corrupt","path":"/files/game/x"}]})");
  // Each refused body answers 400 and leaves the earlier rule untouched. The refusals are text
  // that is not JSON, a status of 5, faults given as an object, and a non-string repository
  // answer.
  Control("not json", 400);
  Control(R"({"faults":[{"kind":"status","value":500},{"kind":"status","value":5}]})", 400);
  Control(R"({"faults":{"kind":"corrupt"}})", 400);
  Control(R"({"faults":[],"repository_answer":5})", 400);
  // An empty object changes nothing and returns the current state.
  Json::Value state = Control("{}");
  ASSERT_EQ(state["faults"].size(), 1u);
  EXPECT_EQ(state["faults"][0]["path"], "/files/game/x");
  EXPECT_EQ(state["repository_answer_replaced"], false);

  state = Control(R"({"repository_answer":"{\"result\":{\"error_code\":9}}"})");
  EXPECT_EQ(state["repository_answer_replaced"], true);
  // The replacement text is sent as it stands, whatever the request body.
  EXPECT_EQ(Post("/repository", "any body at all").second, R"({"result":{"error_code":9}})");
  // Null drops the replacement, and the generated answer with version_info returns.
  Control(R"({"repository_answer":null})");
  Json::Value answer;
  ASSERT_TRUE(ParseJsonText(Post("/repository", kGoodRequest).second, answer));
  EXPECT_TRUE(answer.isMember("version_info"));

  // Only the two repository posts are logged.
  EXPECT_EQ(Requests().size(), 2u);  // control and listings are not recorded
  Control(R"({"clear_requests":true})");
  EXPECT_EQ(Requests().size(), 0u);
}

TEST_F(PublisherTest, SpeaksHttpsWithACertificateOfItsOwn) {
  const std::string cert = folder_.Path("cert.pem");
  const std::string key = folder_.Path("key.pem");
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
  publisher::ServerSettings settings;
  settings.tls_certificate = cert;
  settings.tls_key = key;
  StartPublisher(SmallGame(), settings);
  // With a certificate and key the base URL uses https.
  EXPECT_EQ(server_->base_url().rfind("https://127.0.0.1:", 0), 0u) << server_->base_url();

  httplib::SSLClient client("127.0.0.1", server_->port());
  client.set_ca_cert_path(cert.c_str());
  client.enable_server_certificate_verification(true);
  const httplib::Result result = client.Get(kSmall);
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->body, StoredBytes(kSmall));

  // A key file that does not exist makes Start fail with a reason naming the certificate.
  publisher::PublisherServer wrong_key(game_, [&] {
    publisher::ServerSettings bad = settings;
    bad.tls_key = folder_.Path("missing.pem");
    return bad;
  }());
  std::string why;
  EXPECT_FALSE(wrong_key.Start(why));
  EXPECT_NE(why.find("certificate"), std::string::npos) << why;
}

}  // namespace
