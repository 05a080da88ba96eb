// The repository names the game's launcher ("key_file_info") unlike the
// configured executable name, and its answer to the downloader's own request
// comes late: the engine installs the launcher under the server's name, and
// the program must make that file executable, start it and register it, not
// the configured one.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

constexpr const char* kServerLauncherName = "game-launcher";

struct LateAnswer {
  const char* name;
  uint64_t delay_ms;  // of the answer to the downloader's own repository request
};

void PrintTo(const LateAnswer& c, std::ostream* out) { *out << c.name; }

std::string CompactText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

class LauncherNamedByTheServer : public testing::TestWithParam<LateAnswer> {};

TEST_P(LauncherNamedByTheServer, IsInstalledExecutableStartedAsInstallerAndRegistered) {
  WholeRun run;
  publisher::DemoGameSettings game = SmallGame();
  game.launcher_name = kServerLauncherName;
  publisher::ServerSettings settings;
  // The downloader asks first; the engine's request, later, is answered at once.
  settings.repository_delays_ms = {GetParam().delay_ms};
  ASSERT_TRUE(run.StartPublisher(game, settings));
  run.WriteConfiguration();  // ExeName: WholeRun::kLauncherName
  ASSERT_NE(std::string(kServerLauncherName), WholeRun::kLauncherName);

  ASSERT_EQ(run.Run(run.SilentArguments()), 0) << run.Output();

  for (const std::string& difference : run.InstallDifferences()) ADD_FAILURE() << difference;
  const std::string launcher = run.install_folder() + "/launcher/" + kServerLauncherName;
  struct stat info {};
  ASSERT_EQ(stat(launcher.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u) << "the server's launcher is not executable";

  Json::Value installer(Json::arrayValue);
  installer.append(launcher);
  installer.append("-i");
  Json::Value game_start(Json::arrayValue);
  game_start.append(launcher);
  std::vector<std::string> launches;
  for (const Json::Value& launch : run.LauncherRuns()) launches.push_back(CompactText(launch["argv"]));
  EXPECT_EQ(launches, (std::vector<std::string>{CompactText(installer), CompactText(game_start)}));

  const Json::Value keys = run.RegistryStore()["keys"];
  // The protocol is named after the launcher's file.
  EXPECT_EQ(keys["SOFTWARE\\Classes\\gamelauncher\\Shell\\Open\\Command"][""]["data"], "\"" + launcher + "\" \"%1\"");
  EXPECT_EQ(keys["SOFTWARE\\Quilldropper\\pulqgame"]["setup"]["data"], std::string("launcher\\") + kServerLauncherName);
  EXPECT_EQ(keys["SOFTWARE\\Corvanta\\Orbweld"]["Launcher"]["data"], kServerLauncherName);
}

const LateAnswer kLateAnswers[] = {
    {"AtOnce", 0},
    {"After300ms", 300},
    {"After3s", 3000},
};

INSTANTIATE_TEST_SUITE_P(RepositoryAnswer, LauncherNamedByTheServer, testing::ValuesIn(kLateAnswers),
                         [](const testing::TestParamInfo<LateAnswer>& info) { return info.param.name; });

}  // namespace
}  // namespace whole_run
