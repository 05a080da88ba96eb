#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <memory>
#include <string>

#include "common/temp_folder.h"
#include "tools/publisher/demo_game.h"
#include "tools/publisher/publisher_server.h"

// What a GET gave, also when the connection was dropped part way.
struct Fetched {
  bool completed = false;  // the whole announced body arrived
  int status = 0;          // 0: no answer at all
  std::string content_range;
  std::string body;
};

// A publisher in the test's own process with a small game: data files of
// 3,000, 200,000 and 0 bytes and a launcher whose bytes are kLauncherBytes.
class PublisherTest : public ::testing::Test {
 protected:
  static constexpr const char* kLauncherBytes = "launcher program bytes";

  void TearDown() override;

  publisher::DemoGameSettings SmallGame() const;
  void StartPublisher(const publisher::DemoGameSettings& game, publisher::ServerSettings server = {});
  void StartPublisher() { StartPublisher(SmallGame()); }

  // The stored (served) bytes of the file at `url_path`.
  std::string StoredBytes(const std::string& url_path) const;
  Fetched Fetch(const std::string& path, const std::string& range = "") const;
  // POSTs `body` to `path`; returns the status and the answer's body.
  std::pair<int, std::string> Post(const std::string& path, const std::string& body) const;
  // POSTs to /control and expects `status`; returns the parsed answer.
  Json::Value Control(const std::string& body, int status = 200) const;
  Json::Value Requests() const;
  // The parsed answer to a GET of `path` (null when none came).
  Json::Value GetJson(const std::string& path) const;

  TempFolder folder_;
  publisher::DemoGame game_;
  std::unique_ptr<publisher::PublisherServer> server_;
};

bool ParseJsonText(const std::string& text, Json::Value& out);
