// The engine's parts that need no network: the block's texts, the request
// body, the install script, the speed limit and progress figures, the error
// codes and their texts.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "engine/block_text.h"
#include "engine/engine_error_codes.h"
#include "engine/file_downloader.h"
#include "engine/install_script.h"
#include "engine/install_tree.h"
#include "engine/progress_meter.h"
#include "engine/repository_request.h"
#include "engine/speed_limiter.h"
#include "framework/path/key_file_name.h"

namespace {

using engine::SteadyClock;
using namespace std::chrono_literals;

TEST(BlockText, TextsMustEndInsideTheirField) {
  const char16_t wide[4] = {u'a', 0xD83D, 0xDE00, 0};  // "a" and one character in two units
  EXPECT_EQ(engine::ReadUtf16Field(wide, 4).value_or("?"), "a\xF0\x9F\x98\x80");
  const char16_t lone[3] = {0xDC00, u'b', 0};
  EXPECT_EQ(engine::ReadUtf16Field(lone, 3).value_or("?"),
            "\xEF\xBF\xBD"
            "b");
  const char16_t full[2] = {u'a', u'b'};
  EXPECT_FALSE(engine::ReadUtf16Field(full, 2).has_value());
  const char bytes[3] = {'x', 0, 'y'};
  EXPECT_EQ(engine::ReadByteField(bytes, 3).value_or("?"), "x");
  EXPECT_FALSE(engine::ReadByteField(bytes, 1).has_value());
}

TEST(RepositoryRequest, BodyAndSessionOptions) {
  EXPECT_EQ(engine::RepositoryRequestBody(7, -2, 0),
            R"({"branch_id":-2,"client_package_version_id":"","game_id":7,"loomi_uin":0,"need_launcher":0,)"
            R"("region_id":0,"target_branch_id":-2,"target_package_version_id":"","vexa_id":0,"zone_id":0})"
            "\n");
  EXPECT_EQ(engine::NeedLauncherOption(R"({"need_launcher":1,"httpdns_strategy":2})"), 1);
  EXPECT_EQ(engine::NeedLauncherOption(R"({"need_launcher":0})"), 0);
  EXPECT_EQ(engine::NeedLauncherOption(R"({"need_launcher":"0"})"), 1);
  EXPECT_EQ(engine::NeedLauncherOption(""), 1);
  EXPECT_EQ(engine::NeedLauncherOption("{"), 1);
}

TEST(InstallScript, ReadsEntriesAndRefusesScriptsOfAnotherForm) {
  engine::InstallScript script;
  std::string why;
  ASSERT_TRUE(engine::ParseInstallScript(R"({"script_content":{
      "reg":[{"reg_path":"SOFTWARE\\A","reg_key":"Dir","reg_value":"{install_dir}/x"},
             {"reg_path":"SOFTWARE\\A","reg_key":"N","reg_value":4294967295}],
      "exec":["launcher\\run.sh"]}})",
                                         script, why))
      << why;
  ASSERT_EQ(script.registry.size(), 2u);
  EXPECT_EQ(script.registry[0].key_path, "SOFTWARE\\A");
  EXPECT_EQ(engine::ExpandInstallDir(script.registry[0].text, "/g"), "/g/x");
  EXPECT_TRUE(script.registry[1].is_integer);
  EXPECT_EQ(script.registry[1].integer, 4294967295u);
  ASSERT_EQ(script.executables.size(), 1u);
  EXPECT_EQ(script.executables[0], "launcher/run.sh");

  EXPECT_TRUE(engine::ParseInstallScript(" \r\n", script, why));  // empty: nothing to do
  EXPECT_TRUE(script.registry.empty());
  // A comment keeps to its own line.
  EXPECT_TRUE(engine::ParseInstallScript("{\"script_content\":{ // note\n\"exec\":[]}}", script, why)) << why;

  const char* refused[] = {
      "{",
      "[]",
      R"({"script_content":[]})",
      R"({"script_content":{"reg":{}}})",
      R"({"script_content":{"reg":[{"reg_key":"k","reg_value":"v"}]}})",
      R"({"script_content":{"reg":[{"reg_path":"","reg_key":"k","reg_value":"v"}]}})",
      R"({"script_content":{"reg":[{"reg_path":"p","reg_key":"k","reg_value":-1}]}})",
      R"({"script_content":{"reg":[{"reg_path":"p","reg_key":"k","reg_value":4294967296}]}})",
      R"({"script_content":{"reg":[{"reg_path":"p","reg_key":"k","reg_value":true}]}})",
      R"({"script_content":{"reg":[{"reg_path":"p","reg_key":"k","reg_value":1.5}]}})",
      R"({"script_content":{"exec":["../outside"]}})",
      R"({"script_content":{"exec":["/bin/sh"]}})",
      R"({"script_content":{"exec":[1]}})",
      R"({"script_content":{}} trailing)",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(engine::ParseInstallScript(text, script, why)) << text;
    EXPECT_TRUE(script.registry.empty() && script.executables.empty()) << text;
  }
}

// The shipped script with the values the program puts in (the exe path with
// its backslash doubled as a JSON string escape).
TEST(InstallScript, TheShippedScriptReadsAfterTheProgramsSubstitutions) {
  std::ifstream file(ORBWELD_SOURCE_DIR "/engine/shipped/install_script.dat");
  std::stringstream text;
  text << file.rdbuf();
  std::string script_text = text.str();
  const std::pair<std::string, std::string> values[] = {{"%exe_path%", "launcher\\\\launcher.exe"},
                                                        {"%app_name%", "Game"},
                                                        {"%exe_name%", "launcher"},
                                                        {"%company%", "Maker"}};
  for (const auto& [token, value] : values) {
    for (size_t at = script_text.find(token); at != std::string::npos; at = script_text.find(token, at)) {
      script_text.replace(at, token.size(), value);
      at += value.size();
    }
  }
  engine::InstallScript script;
  std::string why;
  ASSERT_TRUE(engine::ParseInstallScript(script_text, script, why)) << why;
  ASSERT_EQ(script.executables.size(), 1u);
  EXPECT_EQ(script.executables[0], "launcher/launcher.exe");
  ASSERT_EQ(script.registry.size(), 4u);
  EXPECT_EQ(script.registry[0].key_path, "SOFTWARE\\Quilldropper\\pulqgame");
  EXPECT_EQ(script.registry[0].name, "InstallPath");
  EXPECT_EQ(script.registry[2].key_path, "SOFTWARE\\Maker\\Game");
  EXPECT_EQ(script.registry[2].name, "GameInstallPath");
}

// The program checks the launcher's name from the repository, then names it
// in the script's "exec" entry below "launcher\": a name it accepts that the
// script refused would fail every session of the install.
TEST(InstallScript, TakesTheLauncherExactlyWhenTheProgramAcceptsItsName) {
  const std::string names[] = {"game-launcher", "bin\\start", "a..b", ".",    "./game-launcher",
                               "bin/./start",   "bin//start", "..",   "bin/", "",
                               "/abs",          "tab\there"};
  for (const std::string& name : names) {
    std::string checked;
    const bool accepted = framework::CheckKeyFileName(name, checked);
    Json::Value root;
    root["script_content"]["exec"].append("launcher\\" + name);
    engine::InstallScript script;
    std::string why;
    EXPECT_EQ(engine::ParseInstallScript(Json::writeString(Json::StreamWriterBuilder(), root), script, why), accepted)
        << name;
  }
}

TEST(SpeedLimiter, DeliversTheLimitOverTimeAndFollowsChanges) {
  engine::SpeedLimiter limiter;
  SteadyClock::time_point now{};
  now += 1s;
  limiter.SetLimit(100, now);  // 102,400 bytes a second
  uint64_t taken = 0;
  // A reader that takes 16 KB whenever it may, every millisecond, for 10 s.
  for (int ms = 0; ms < 10000; ++ms) {
    now += 1ms;
    limiter.Refill(now);
    if (limiter.MayTake()) {
      limiter.Take(16384);
      taken += 16384;
    }
  }
  EXPECT_NEAR(static_cast<double>(taken), 1024000.0, 1024000.0 * 0.03);
  EXPECT_GT(limiter.TimeUntilAvailable(), SteadyClock::duration::zero());
  limiter.SetLimit(0, now);
  EXPECT_TRUE(limiter.MayTake());
  EXPECT_EQ(limiter.TimeUntilAvailable(), SteadyClock::duration::zero());
  // A quiet minute does not let a burst through afterwards.
  limiter.SetLimit(100, now);
  now += 60s;
  limiter.Refill(now);
  limiter.Take(20000);
  EXPECT_FALSE(limiter.MayTake());
}

// A low limit (4 to 16 KB/s) holds within 1 KB/s over any 10 s, with 16
// transfers taking turns: each gets pieces of its receive buffer, which the
// limit chooses small enough.
TEST(SpeedLimiter, LowLimitsHoldOverTenSecondsWithTheReceiveBuffersTheyChoose) {
  for (const int32_t limit : {1, 4, 8, 16, 64}) {
    SCOPED_TRACE(limit);
    const size_t piece = static_cast<size_t>(engine::ReceiveBufferBytes(limit));
    EXPECT_LE(piece, std::max<size_t>(1024, limit * 1024 / 8));
    engine::SpeedLimiter limiter;
    SteadyClock::time_point now{};
    now += 1s;
    limiter.SetLimit(limit, now);
    std::vector<uint64_t> taken_by_second;
    uint64_t taken = 0;
    // The transfer loop's passes, a few milliseconds apart; the server has
    // always more to send than the limit lets through.
    for (int ms = 0; ms < 60000; ms += 5) {
      now += 5ms;
      limiter.Refill(now);
      if (limiter.MayRelease()) {
        for (int transfer = 0; transfer < 16 && limiter.MayTake(); ++transfer) {
          limiter.Take(piece);
          taken += piece;
        }
      }
      if ((ms + 5) % 1000 == 0) taken_by_second.push_back(taken);
    }
    for (size_t second = 10; second < taken_by_second.size(); ++second) {
      const double rate = static_cast<double>(taken_by_second[second] - taken_by_second[second - 10]) / 10.0 / 1024.0;
      EXPECT_NEAR(rate, limit, limit <= 16 ? 1.0 : limit * 0.03) << "the 10 s up to second " << second;
    }
  }
  EXPECT_EQ(engine::ReceiveBufferBytes(0), 128 * 1024);
  EXPECT_EQ(engine::ReceiveBufferBytes(1 << 20), 128 * 1024);
}

// Pieces about a quarter of a second apart under a low limit (the limiter
// lets one through when it has the tokens, so they come unevenly) show as
// the limit's speed, the same figure in every event; a stop still shows
// three seconds later.
TEST(ProgressMeter, ASlowSteadySpeedShowsAsOneFigure) {
  const struct {
    int kbps;
    std::chrono::milliseconds apart;
  } cases[] = {{4, 250ms}, {6, 250ms}, {16, 125ms}, {1, 1000ms}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kbps);
    engine::ProgressMeter meter;
    SteadyClock::time_point now{};
    now += 10s;
    uint64_t finished = 0;
    SteadyClock::time_point next_piece = now;
    const uint64_t piece = static_cast<uint64_t>(c.kbps) * 1024 * c.apart.count() / 1000;
    std::set<int32_t> shown;
    bool early = true;
    for (int i = 0; i < 600; ++i) {
      now += 100ms;
      while (next_piece <= now) {
        finished += piece;
        next_piece += early ? c.apart * 3 / 4 : c.apart * 5 / 4;
        early = !early;
      }
      const engine::ProgressFigures figures = meter.Sample(now, finished, 100 << 20);
      if (i >= 120) shown.insert(figures.speed_kbps);
    }
    EXPECT_EQ(shown, std::set<int32_t>{c.kbps});
    // The last piece came at `last`: three seconds later the speed is 0.
    const SteadyClock::time_point last = next_piece - (early ? c.apart * 5 / 4 : c.apart * 3 / 4);
    for (int i = 0; i < 35; ++i) {
      now += 100ms;
      EXPECT_EQ(meter.Sample(now, finished, 100 << 20).speed_kbps == 0, now - last >= 3s) << i;
    }
  }
}

TEST(ProgressMeter, AtMostTenEventsASecondWithSmoothedSpeedAndTimeLeft) {
  engine::ProgressMeter meter;
  SteadyClock::time_point now{};
  now += 10s;
  EXPECT_TRUE(meter.Due(now));
  engine::ProgressFigures figures = meter.Sample(now, 0, 10 * 1024 * 1024);
  EXPECT_EQ(figures.speed_kbps, 0);
  EXPECT_FALSE(meter.Due(now + 99ms));
  EXPECT_TRUE(meter.Due(now + 100ms));
  // 1 MiB a second for five seconds, sampled ten times a second.
  uint64_t finished = 0;
  for (int i = 0; i < 50; ++i) {
    now += 100ms;
    finished += 1024 * 1024 / 10;
    figures = meter.Sample(now, finished, 10 * 1024 * 1024);
  }
  EXPECT_NEAR(figures.speed_kbps, 1024, 2);
  EXPECT_NEAR(figures.seconds_left, 5, 1);
  EXPECT_NEAR(figures.percent, 50.0, 0.1);
  // Three seconds without a byte bring the speed down to nothing.
  for (int i = 0; i < 31; ++i) {
    now += 100ms;
    figures = meter.Sample(now, finished, 10 * 1024 * 1024);
  }
  EXPECT_EQ(figures.speed_kbps, 0);
  EXPECT_EQ(figures.seconds_left, 0);
  EXPECT_DOUBLE_EQ(meter.Sample(now + 1s, 0, 0).percent, 100.0);
}

TEST(ErrorCodes, LowBytesDifferFromTheProgramsStatusesAndEachHasAnEnglishText) {
  std::ifstream file(ORBWELD_SOURCE_DIR "/engine/shipped/error_code.json");
  std::stringstream text;
  text << file.rdbuf();
  Json::Value table;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text.str());
  ASSERT_TRUE(Json::parseFromStream(builder, in, &table, &errors)) << errors;
  const Json::Value& english = table["en_US"];
  const int program_statuses[] = {0, 1, 2, 3, 101, 102, 103, 201, 202, 255};
  for (const engine::ErrorCode code : engine::kAllErrorCodes) {
    for (int status : program_statuses) EXPECT_NE(code & 0xFF, status) << code;
    const Json::Value& message = english[std::to_string(code)];
    EXPECT_TRUE(message.isString() && !message.asString().empty()) << code;
  }
  EXPECT_EQ(english.size(), std::size(engine::kAllErrorCodes));
}

// The install folder is one others may write to: between two visits of the
// game's folder "data" (the files of another folder came between), its name
// is given to the player's own folder. No file is put into that one.
TEST(InstallTree, AFolderWhoseNameWasGivenToAnotherIsNotReachedAgain) {
  TempFolder temp;
  temp.WriteFile("install/saves/slot.sav", "saved");
  engine::InstallTree tree(temp.Path("install"), temp.Path("install/launcher"));
  int error = 0;
  ASSERT_NE(tree.FolderOf(engine::FileRoot::kGame, "data/a.bin", true, error), nullptr);
  ASSERT_NE(tree.FolderOf(engine::FileRoot::kGame, "other/b.bin", true, error), nullptr);
  std::filesystem::rename(temp.Path("install/data"), temp.Path("install/moved"));
  std::filesystem::rename(temp.Path("install/saves"), temp.Path("install/data"));

  EXPECT_EQ(tree.FolderOf(engine::FileRoot::kGame, "data/c.bin", true, error), nullptr);
  EXPECT_EQ(error, EEXIST);
  EXPECT_NE(tree.FolderOf(engine::FileRoot::kGame, "other/d.bin", true, error), nullptr) << "the others are reached";
}

}  // namespace
