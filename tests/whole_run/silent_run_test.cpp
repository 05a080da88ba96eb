#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/publisher/short_link_endpoint.h"
#include "whole_run/support/whole_run.h"

namespace whole_run {
namespace {

constexpr const char* kLongCode = "long-code-of-the-whole-run";
// Handed to the installer run of the launcher, one argument with a blank.
constexpr const char* kUserInstallPara = "--alpha \"two words\"";
// The repository request of the repository service, exactly.
constexpr const char* kServiceRepositoryRequest =
    "{\"branch_id\":1,\"client_package_version_id\":\"\",\"game_id\":55555,\"loomi_uin\":0,\"need_launcher\":1,"
    "\"region_id\":0,\"target_branch_id\":1,\"target_package_version_id\":\"\",\"vexa_id\":0,\"zone_id\":0}\n";

std::vector<std::string> Actions(const Json::Value& reports) {
  std::vector<std::string> actions;
  for (const Json::Value& report : reports) actions.push_back(report["action"].asString());
  return actions;
}

// A list of texts, or any JSON value, as compact text (easy to compare and
// to read in a failure).
std::string CompactText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

std::string CompactText(std::initializer_list<std::string> texts) {
  Json::Value list(Json::arrayValue);
  for (const std::string& text : texts) list.append(text);
  return CompactText(list);
}

Json::Value ExtContent(const Json::Value& report) { return ParseJson(report["ext_content"].asString()); }

// The requests at `path`, in the order they came.
std::vector<Json::Value> RequestsAt(const Json::Value& requests, const std::string& path) {
  std::vector<Json::Value> found;
  for (const Json::Value& request : requests) {
    if (request["path"] == path) found.push_back(request);
  }
  return found;
}

class SilentRun : public testing::Test {
 protected:
  void SetUp() override {
    publisher::ServerSettings settings;
    settings.long_code = kLongCode;
    ASSERT_TRUE(run_.StartPublisher(SmallGame(), settings));
  }

  std::string LauncherPath() const { return run_.install_folder() + "/launcher/" + WholeRun::kLauncherName; }
  void ExpectInstalledRegisteredAndLaunched() const;
  void ExpectPublisherHeardTheRun() const;

  WholeRun run_;
};

// One run, looked at from every side: the folder, the launcher's record,
// the stores, the log and the publisher.
TEST_F(SilentRun, InstallsRegistersAndLaunchesTheGameAndThePublisherHearsItAll) {
  // The promote id comes from the name of the program that started the
  // downloader: here this test program.
  run_.WriteConfiguration({{"Product\\IntlGameID", "4242"},
                           {"GameParam\\UARegExp", "^whole_(run)_tests$"},
                           {"GameParam\\UserInstallPara", kUserInstallPara}});
  ASSERT_EQ(run_.Run(run_.SilentArguments()), 0) << run_.Output();
  {
    SCOPED_TRACE("installed, registered, launched");
    ExpectInstalledRegisteredAndLaunched();
  }
  {
    SCOPED_TRACE("what the publisher heard");
    ExpectPublisherHeardTheRun();
  }
}

void SilentRun::ExpectInstalledRegisteredAndLaunched() const {
  // Every file byte for byte, and nothing else left in the folder (the
  // engine's staging folder is gone once the game is installed).
  for (const std::string& difference : run_.InstallDifferences()) ADD_FAILURE() << difference;
  std::vector<std::string> expected_files;
  for (const publisher::GameFile& file : run_.game().files) {
    expected_files.push_back(run_.InstalledPath(file).substr(run_.install_folder().size() + 1));
  }
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(WholeRun::FilesBelow(run_.install_folder()), expected_files);

  // The installer run (-i and the configured parameters), then the game's start.
  std::vector<std::string> launches;
  for (const Json::Value& launch : run_.LauncherRuns()) launches.push_back(CompactText(launch["argv"]));
  EXPECT_EQ(launches, (std::vector<std::string>{CompactText({LauncherPath(), "-i", "--alpha", "two words"}),
                                                CompactText({LauncherPath()})}));

  const Json::Value keys = run_.RegistryStore()["keys"];
  const auto value = [&keys](const std::string& key, const std::string& name) {
    return keys[key][name]["data"].asString();
  };
  EXPECT_EQ(value("SOFTWARE\\Classes\\orbweldlauncher\\Shell\\Open\\Command", ""),
            "\"" + LauncherPath() + "\" \"%1\"");
  EXPECT_EQ(value("SOFTWARE\\Classes\\orbweldlauncher\\DefaultIcon", ""), LauncherPath());
  EXPECT_EQ(value("SOFTWARE\\Classes\\orbweldlauncher", "URL Protocol"), "");
  EXPECT_EQ(value("SOFTWARE\\Quilldropper\\pulqgame", "InstallPath"), run_.install_folder());
  EXPECT_EQ(value("SOFTWARE\\Quilldropper\\pulqgame", "setup"), "launcher\\orbweld-launcher");
  EXPECT_EQ(value("SOFTWARE\\Corvanta\\Orbweld", "GameInstallPath"), run_.install_folder());
  EXPECT_EQ(value("SOFTWARE\\Corvanta\\Orbweld", "Launcher"), "orbweld-launcher");

  // The promote id is kept for the launcher under the user's data folder.
  EXPECT_EQ(ReadFileBytes(run_.Path("data/intl_ua/4242/run.pallix.intl")), "run");

  const Json::Value applications = run_.FirewallStore()["authorized_applications"];
  EXPECT_EQ(applications.size(), 1u);
  EXPECT_EQ(applications[0]["process_image_file_name"], run_.program_path());
  EXPECT_EQ(applications[0]["name"], "Quilldrop");
  EXPECT_EQ(applications[0]["enabled"], true);

  // The download stage's lines as written, without a prefix naming the
  // function; the installer's command line as the launcher was given it.
  const std::vector<std::string> log = run_.LogLines();
  const std::string missing = FirstMissingInOrder(
      log, {"[Main]Begin, cmd:/S /D=" + run_.install_folder(),
            "[StageSelectDir::DoSureDir()][" + run_.install_folder() + "]",
            "[StageBaseLog][T]StartDownLoadClient, download_dir:" + run_.install_folder(),
            "[StageBaseLog][T]create session success[1]", "session 1: every file fetched and verified",
            "session 1: installed", "[StageBaseLog][T]download session success[0, 4]",
            "[check installer]checking installed exe path: " + LauncherPath(),
            "[StageBaseLog][T]create process " + LauncherPath() + " -i " + kUserInstallPara,
            "[StageCompleted::run][start brask succ][path " + LauncherPath() + "]",
            "[StageCompleted::run]exit for silent install", "[Main]End, exit code:0"});
  EXPECT_EQ(missing, "") << "this milestone is missing or out of order";
  EXPECT_EQ(LinesWith(log, "[StageDownloadFile::"), std::vector<std::string>{});
}

void SilentRun::ExpectPublisherHeardTheRun() const {
  const Json::Value requests = run_.Requests();

  // The repository service's request and the engine's.
  const std::vector<Json::Value> repository = RequestsAt(requests, "/repository");
  ASSERT_EQ(repository.size(), 2u);
  EXPECT_EQ(repository[0]["body"], kServiceRepositoryRequest);
  for (const Json::Value& request : repository) EXPECT_EQ(request["status"], 200);

  // The fixed lookup, then the promote id's with the configured game id.
  const std::vector<Json::Value> lookups = RequestsAt(requests, publisher::kShortLinkPath);
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[0]["query"], "sdk_version=2.0&source=1&game_id=111");
  EXPECT_EQ(lookups[0]["body"], "{\"code\":\"ssss\"}\n");
  EXPECT_EQ(lookups[1]["query"], "sdk_version=2.0&source=1&game_id=4242");
  EXPECT_EQ(lookups[1]["body"], "{\"code\":\"run\"}\n");

  // Every file once; the download's success is reported after the last one.
  int last_file = -1;
  int files = 0;
  for (Json::ArrayIndex i = 0; i < requests.size(); ++i) {
    if (requests[i]["path"].asString().rfind("/files/", 0) != 0) continue;
    EXPECT_EQ(requests[i]["status"], 200) << requests[i]["path"];
    last_file = static_cast<int>(i);
    ++files;
  }
  EXPECT_EQ(files, static_cast<int>(run_.game().files.size()));

  const Json::Value reports = run_.Reports();
  EXPECT_EQ(Actions(reports),
            (std::vector<std::string>{"launch_downloader", "intl_ua", "intl_ua", "download_success"}));
  const std::vector<Json::Value> posted = RequestsAt(requests, "/report");
  ASSERT_EQ(posted.size(), reports.size());  // none refused, none failed
  int success_at = -1;
  for (Json::ArrayIndex i = 0; i < requests.size(); ++i) {
    if (requests[i]["path"] == "/report" && requests[i]["body"].asString().find("download_success") != std::string::npos) {
      success_at = static_cast<int>(i);
    }
  }
  EXPECT_GT(success_at, last_file);

  for (const Json::Value& report : reports) {
    SCOPED_TRACE(report["action"].asString());
    EXPECT_EQ(report["app_id"], "calloway_launcher_common");
    EXPECT_EQ(report["client_type"], "Tallowbox");
    EXPECT_EQ(report["head"]["from_src"], "Tallowbox");
    EXPECT_EQ(report["game_id"], 4242);
    EXPECT_EQ(report["subaction"], "");
    const Json::Value ext = ExtContent(report);
    ASSERT_TRUE(ext.isObject()) << report["ext_content"];
    EXPECT_EQ(ext["game_id"], "55555");
    EXPECT_EQ(ext["branch_id"], "1");
    EXPECT_TRUE(ext["locale_id"].isInt());
    EXPECT_EQ(ext["app_version"], report["client_version"]);
    EXPECT_EQ(ext["promote_id"], "run");
  }
  // Each lookup's answer is followed into its report; the repository's
  // version reaches the reports once the answer is in.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(ExtContent(reports[1])["short_code"], "ssss");
  EXPECT_EQ(ExtContent(reports[1])["long_code"], kLongCode);
  EXPECT_EQ(ExtContent(reports[2])["short_code"], "run");
  EXPECT_EQ(ExtContent(reports[2])["long_code"], kLongCode);
  EXPECT_EQ(ExtContent(reports[3])["version_id"], "1.0.0.1");
}

// The agreement is taken as read in a silent run: it passes the folder
// stage once and reports its start once.
TEST_F(SilentRun, WithTheAgreementToReadStillPassesTheFolderStageOnce) {
  run_.WriteConfiguration({{"UISetting\\NeedReadTx", "1"}});
  ASSERT_EQ(run_.Run(run_.SilentArguments()), 0) << run_.Output();
  for (const std::string& difference : run_.InstallDifferences()) ADD_FAILURE() << difference;
  const std::vector<std::string> actions = Actions(run_.Reports());
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "launch_downloader"), 1);
  EXPECT_EQ(LinesWith(run_.LogLines(), "[StageSelectDir::DoSureDir()]").size(), 1u);
}

}  // namespace
}  // namespace whole_run
