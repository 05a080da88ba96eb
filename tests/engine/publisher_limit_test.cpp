// The engine module against the tools' publisher under a player's limit.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "engine/network_options.h"
#include "engine/support/engine_harness.h"
#include "engine/support/test_publisher.h"
#include "tools/publisher/demo_game.h"
#include "tools/publisher/publisher_server.h"

namespace {

using namespace std::chrono_literals;

// A limit of 10 KB/s shared by 16 transfers holds each of them for seconds
// between pieces, far longer than the low-speed window (2 s here): time held
// for the limit does not count, so none is taken for too slow, and every
// file comes once and verified.
TEST(EngineAgainstThePublisher, APlayersLimitOf10KBPerSecondCompletesWithEveryFileVerified) {
  setenv(engine::kLowSpeedWindowVariable, "2", 1);
  setenv(engine::kServerPatienceVariable, "1", 1);
  ScopedStateFolder state;
  TempFolder engine_folder;
  TempFolder install;
  LoadedEngine engine;
  ASSERT_TRUE(engine.ok());
  const std::u16string folder(engine_folder.path().begin(), engine_folder.path().end());
  ASSERT_NE(engine->SetPath(folder.c_str()), 0);

  const std::string launcher = engine_folder.Path("launcher-program");
  std::ofstream(launcher) << "#!/bin/sh\n";
  publisher::DemoGameSettings settings;
  settings.seed = 43;
  settings.file_count = 40;
  settings.total_bytes = 80 * 1024;
  settings.launcher_program = launcher;
  publisher::DemoGame game;
  std::string why;
  ASSERT_TRUE(publisher::BuildDemoGame(settings, game, why)) << why;
  publisher::PublisherServer server(game, publisher::ServerSettings());
  ASSERT_TRUE(server.Start(why)) << why;

  RecordingSink sink;
  const auto params = MakeParams(install.path(), server.base_url() + "/repository");
  const int32_t id = engine->CreateSession(params.get());
  engine->SetSessionEvent(id, &sink);
  engine->SetSpeedLimit(id, 10);
  engine->StartSession(id);
  const auto result = sink.WaitForResult(120s);
  engine->DestroySession(id);
  unsetenv(engine::kLowSpeedWindowVariable);
  unsetenv(engine::kServerPatienceVariable);
  ASSERT_TRUE(result.has_value()) << "no result";
  EXPECT_EQ(result->result, 0);
  EXPECT_EQ(result->error_code, 0);
  for (const publisher::GameFile& file : game.files) {
    if (file.root != publisher::FileRoot::kGame) continue;
    EXPECT_EQ(TestPublisher::Sha256Hex(ReadFileBytes(install.Path(file.path))), file.sha256) << file.path;
  }

  // Each file was asked for once: none was given up as too slow.
  httplib::Client client(server.base_url());
  const httplib::Result listed = client.Get("/requests");
  ASSERT_TRUE(listed && listed->status == 200);
  Json::Value requests;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  ASSERT_TRUE(reader->parse(listed->body.data(), listed->body.data() + listed->body.size(), &requests, &errors));
  std::map<std::string, int> asked;
  for (const Json::Value& request : requests) ++asked[request["path"].asString()];
  for (const publisher::GameFile& file : game.files) EXPECT_EQ(asked[file.url_path], 1) << file.url_path;
  server.Stop();
}

}  // namespace
