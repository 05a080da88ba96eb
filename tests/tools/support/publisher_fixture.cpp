/*
 * Gives publisher tests a server in their own process plus HTTP helpers that talk to it on the
 * loopback port. StartPublisher builds the demo game into game_ and starts server_, and every
 * request helper needs server_ to be set first, since each one dereferences it. Fetch keeps
 * whatever arrived even on a dropped connection, and Post, Control and GetJson turn missing
 * answers into status 0 or a null value.
 */
#include "tools/support/publisher_fixture.h"

#include <httplib.h>
#include <json/json.h>

namespace {

httplib::Client ClientOf(const publisher::PublisherServer& server) {
  httplib::Client client("127.0.0.1", server.port());
  // Each helper uses a fresh client with a 20-second read timeout, so a stalled answer fails the
  // call instead of hanging the test.
  client.set_read_timeout(20, 0);
  return client;
}

}  // namespace

bool ParseJsonText(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Parse errors are dropped; only the result tells success.
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

void PublisherTest::TearDown() {
  // Only a test that started a publisher has one to stop.
  if (server_) server_->Stop();
}

publisher::DemoGameSettings PublisherTest::SmallGame() const {
  folder_.WriteFile("launcher-program", kLauncherBytes);
  publisher::DemoGameSettings game;
  game.seed = 7;
  game.file_sizes = {3000, 200000, 0};
  game.launcher_name = "game-launcher";
  game.launcher_program = folder_.Path("launcher-program");
  return game;
}

void PublisherTest::StartPublisher(const publisher::DemoGameSettings& game, publisher::ServerSettings server) {
  std::string why;
  // An ASSERT here returns only from this method, so callers must check for a fatal failure
  // themselves.
  ASSERT_TRUE(publisher::BuildDemoGame(game, game_, why)) << why;
  // server_ is set before Start, so TearDown stops it even when Start fails.
  server_ = std::make_unique<publisher::PublisherServer>(game_, std::move(server));
  ASSERT_TRUE(server_->Start(why)) << why;
}

std::string PublisherTest::StoredBytes(const std::string& url_path) const {
  const publisher::GameFile* file = game_.FindByUrlPath(url_path);
  // An unknown path also gives an empty string, just like a file of zero bytes.
  if (file == nullptr) return {};
  std::string bytes(file->stored->Size(), '\0');
  file->stored->Read(0, bytes.size(), bytes.data());
  return bytes;
}

Fetched PublisherTest::Fetch(const std::string& path, const std::string& range) const {
  httplib::Client client = ClientOf(*server_);
  httplib::Headers headers;
  if (!range.empty()) headers.emplace("Range", range);
  Fetched fetched;
  const httplib::Result result = client.Get(
      path, headers,
      [&](const httplib::Response& response) {
        // Status and Content-Range are taken here, before any body arrives, so they survive a
        // connection dropped mid-body.
        fetched.status = response.status;
        fetched.content_range = response.get_header_value("Content-Range");
        return true;
      },
      [&](const char* data, size_t length) {
        fetched.body.append(data, length);
        return true;
      });
  fetched.completed = static_cast<bool>(result);
  // If the header callback never ran, the status comes from the final result.
  if (result && fetched.status == 0) fetched.status = result->status;
  return fetched;
}

std::pair<int, std::string> PublisherTest::Post(const std::string& path, const std::string& body) const {
  httplib::Client client = ClientOf(*server_);
  const httplib::Result result = client.Post(path, body, "application/json");
  // Status 0 with an empty body means no answer came.
  if (!result) return {0, {}};
  return {result->status, result->body};
}

Json::Value PublisherTest::Control(const std::string& body, int status) const {
  const auto [got_status, text] = Post("/control", body);
  EXPECT_EQ(got_status, status) << text;
  Json::Value answer;
  EXPECT_TRUE(ParseJsonText(text, answer)) << text;
  return answer;
}

Json::Value PublisherTest::Requests() const { return GetJson("/requests"); }

Json::Value PublisherTest::GetJson(const std::string& path) const {
  httplib::Client client = ClientOf(*server_);
  const httplib::Result result = client.Get(path);
  Json::Value value;
  if (result) ParseJsonText(result->body, value);
  return value;
}
