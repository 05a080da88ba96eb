/*
 * Tests QuilldropQos, the report sender. Each report event is filled with the install's identity,
 * a hashed hardware address and six additions merged into its ext_content, then posted to a
 * loopback HTTP server whose requests the tests read back. Also covered are the short-link lookup
 * that leads to an intl_ua report, the install GUID kept in an INI file, and a crash report sent
 * and logged by a child process. The short-link address and answer parsing, and the UI language id
 * taken from the locale, are tested as well. The fixture sets XDG_CONFIG_HOME, LC_ALL and the
 * short-link address before its QuilldropQos member is built.
 */
#include "app/services/quilldrop_qos.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "app/run_at_startup.h"
#include "app/services/services_fixture.h"
#include "app/services/short_link.h"
#include "app/ui_language.h"
#include "common/temp_folder.h"
#include "framework/http/http_test_pump.h"
#include "framework/http/http_util.h"
#include "framework/path/path_helpers.h"
#include "framework/support/loopback_http_server.h"
#include "framework/text/code_page.h"
#include "framework/text/format.h"
#include "platform/debug_output.h"
#include "platform/ini_file.h"

using namespace app;

namespace {

class ScopedEnv {
 public:
  // Remembers any earlier value so the destructor can restore it, or unset the variable if there
  // was none.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ClientVersion() {
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  framework::GetFileVersion(GetExePath(), major, minor, build, revision);
  return framework::FormatText("%hu.%hu.%hu.%hu", major, minor, build, revision);
}

// The report service of a manager, sending to the loopback server: reports to
// /report, short-link lookups to /echo (an answer that is not JSON).
class QosTest : public testing::Test, protected ServicesFixture {
 protected:
  QosTest() {
    // Replaces the hardware address lookup, so tests can change address_ between reports and count
    // how often it is read.
    qos_.SetHardwareAddressSourceForTesting([this] {
      ++address_reads_;
      return address_;
    });
  }
  void Init(const std::string& intl_game_id = "4242") {
    qos_.Init(2000, intl_game_id, server_.Url("/echo?report"), "");
  }
  // The bodies the report endpoint received, once `count` have arrived.
  std::vector<std::string> Reports(size_t count) {
    // Waits for at least `count` report bodies, then runs work still posted. It returns every body
    // received so far, which may be more than `count`.
    EXPECT_TRUE(http_test::PumpUntil([&] { return ReportBodies().size() >= count; }));
    http_test::PumpPostedWork();
    return ReportBodies();
  }
  std::vector<std::string> ReportBodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : server_.Requests()) {
      // Report bodies are told apart from short-link lookups by their "app_id" member.
      if (request.body.find("\"app_id\"") != std::string::npos) bodies.push_back(request.body);
    }
    return bodies;
  }
  static std::string Expected(const std::string& action, const std::string& subaction, const std::string& ext,
                              const std::string& mac) {
    // Members appear in key order and the body ends in a newline. ext_content is JSON text escaped
    // into a string, while game_id is a number.
    return "{\"action\":\"" + action + "\",\"app_id\":\"calloway_launcher_common\",\"channel_id\":\"\","
           "\"client_type\":\"Tallowbox\",\"client_version\":\"" + ClientVersion() + "\",\"ext_content\":\"" + ext +
           "\",\"game_id\":4242,\"head\":{\"from_src\":\"Tallowbox\"},\"login_channel_id\":\"\",\"mac_id\":\"" +
           mac + "\",\"region_id\":0,\"subaction\":\"" + subaction + "\",\"uid\":\"\"}\n";
  }

  TempFolder config_home_;
  // Member order matters here. config_home_ must exist before xdg_ reads its path, server_ must
  // exist before short_link_ takes its URL, and every variable is set before qos_, declared last,
  // is built.
  ScopedEnv xdg_{"XDG_CONFIG_HOME", config_home_.path()};
  // This German locale gives the locale_id 1031 below, which is 0x0407, the id the language test
  // at the end expects for it.
  ScopedEnv locale_{"LC_ALL", "de_DE.UTF-8"};
  LoopbackHttpServer server_;
  ScopedEnv short_link_{"ORBWELD_SHORT_LINK_URL", server_.Url("/echo")};
  // The address the replaced source returns; kMac is derived from it.
  std::vector<uint8_t> address_ = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  int address_reads_ = 0;
  QuilldropQos qos_;
};

constexpr char kMac[] = "7598b725a578ee13656d280b6520f326";  // MD5 of "001A2B3C4D5E"

TEST_F(QosTest, EachEventLeavesWithTheIdentityAndTheSixAdditions) {
  Init();
  // The broadcast repository update supplies game_id, branch_id and version_id for the additions,
  // as strings.
  auto update = std::make_shared<i_broadcast_repo_info_update>();
  update->repo_info.game_id = 1001;
  update->repo_info.branch_id = 3;
  update->repo_info.version_id = "v9";
  framework::broadcast(update);
  // The six additions in key order. promote_id is not set in this test and comes from the
  // fixture's game information.
  const std::string additions =
      "\\\"app_version\\\":\\\"" + ClientVersion() + "\\\",\\\"branch_id\\\":\\\"3\\\",\\\"game_id\\\":\\\"1001\\\","
      "\\\"locale_id\\\":1031,\\\"promote_id\\\":\\\"promo\\\",\\\"version_id\\\":\\\"v9\\\"";
  const struct {
    const char* action;
    const char* subaction;
    std::string ext;           // the sender's
    std::string ext_expected;  // as it leaves, escaped inside the body
  } cases[] = {
      {"launch_downloader", "", "", "{" + additions + "}\\n"},
      {"start_download", "", "", "{" + additions + "}\\n"},
      {"download_failed", "", R"({"error_msg":"x","speed":"1","progress":"2","finished_size":"3"})",
       "{" + additions.substr(0, additions.find("\\\"game_id")) +
           "\\\"error_msg\\\":\\\"x\\\",\\\"finished_size\\\":\\\"3\\\"," +
           additions.substr(additions.find("\\\"game_id")).substr(0, std::string::npos) + "}\\n"},
      {"downloader_crash", "", "not json", "{" + additions + "}\\n"},
      {"cancel_download", "", "[1,2]", "{" + additions + "}\\n"},
      {"pallixskiffet_report", "", R"({"game_id":"sender"})", "{" + additions + "}\\n"},
      {"download_success", "", "", "{" + additions + "}\\n"},
      {"launch_game", "", R"({"error_code":0})",
       "{" + additions.substr(0, additions.find("\\\"game_id")) + "\\\"error_code\\\":0," +
           additions.substr(additions.find("\\\"game_id")) + "}\\n"},
  };
  // From the table, only a JSON object in ext is merged, and its members sort in among the
  // additions. A member named like an addition, such as the sender's game_id, is replaced. Text
  // that is not JSON, and an array, are dropped.
  for (const auto& c : cases) {
    auto report = std::make_shared<i_service_data_report>();
    report->action = c.action;
    report->subaction = c.subaction;
    report->ext_content = c.ext;
    framework::call_service(report);
  }
  // Init's startup short-link lookup sends one intl_ua report besides the eight events, hence the
  // extra one; it is skipped below.
  const std::vector<std::string> bodies = Reports(std::size(cases) + 1);  // and the fixed lookup's
  size_t index = 0;
  for (const std::string& body : bodies) {
    if (body.find("\"action\":\"intl_ua\"") != std::string::npos) continue;
    ASSERT_LT(index, std::size(cases));
    const auto& c = cases[index++];
    SCOPED_TRACE(c.action);
    // The download_failed body is only checked for where the sender's progress and speed fall
    // among the additions.
    if (std::string(c.action) == "download_failed") {
      // Members of the sender beside the additions, in key order.
      EXPECT_NE(body.find("\\\"progress\\\":\\\"2\\\",\\\"promote_id"), std::string::npos) << body;
      EXPECT_NE(body.find("\\\"speed\\\":\\\"1\\\",\\\"version_id"), std::string::npos) << body;
      continue;
    }
    EXPECT_EQ(body, Expected(c.action, c.subaction, c.ext_expected, kMac));
  }
  EXPECT_EQ(index, std::size(cases));
  EXPECT_EQ(address_reads_, 1);  // hashed once, sent in every report
}

TEST_F(QosTest, ACardWithoutAnAddressIsAskedAgainAtTheNextReport) {
  // An empty address gives an empty mac_id. Nothing is kept, so the next report asks the source
  // again.
  address_.clear();
  Init();
  auto report = std::make_shared<i_service_data_report>();
  report->action = "launch_downloader";
  framework::call_service(report);
  EXPECT_EQ(report->mac_id, "");
  address_ = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  report = std::make_shared<i_service_data_report>();
  // This report has no action set, and its mac_id is still filled.
  framework::call_service(report);
  EXPECT_EQ(report->mac_id, kMac);
}

TEST_F(QosTest, ThePromoteIdComesFromTheGameInformationWhenTheRecordHasNone) {
  game_info_.promote_id = "";  // the record's first fill, before the manager derives it
  Init();
  // This changes after Init, so the report must read the game information when it is sent.
  game_info_.promote_id = "later";
  auto report = std::make_shared<i_service_data_report>();
  report->action = "start_download";
  framework::call_service(report);
  EXPECT_NE(report->ext_content.find("\"promote_id\":\"later\""), std::string::npos) << report->ext_content;
}

TEST_F(QosTest, AnEmptyInternationalGameIdReadsAsZero) {
  // Init runs with an empty id and empty URLs, and game_id then reads 0.
  qos_.Init(2000, "", "", "");
  auto report = std::make_shared<i_service_data_report>();
  framework::call_service(report);
  EXPECT_EQ(report->game_id, 0u);
}

TEST_F(QosTest, TheShortLinkLookupRunsAtStartAndReportsIntlUa) {
  Init();
  // The first argument leaves as the lookup's code and later as the report's short_code.
  qos_.RequestUA("ab c", "12&3");
  qos_.RequestUA("", "999");  // no promote id: nothing
  const std::vector<std::string> bodies = Reports(2);
  std::vector<std::string> lookups;
  for (const auto& request : server_.Requests()) {
    if (request.body.find("\"app_id\"") == std::string::npos) lookups.push_back(request.body);
  }
  // The startup lookup comes first with the fixture's code, then the requested one. The empty
  // request sent nothing.
  EXPECT_EQ(lookups, (std::vector<std::string>{"{\"code\":\"ssss\"}\n", "{\"code\":\"ab c\"}\n"}));
  ASSERT_EQ(bodies.size(), 2u);
  for (const std::string& body : bodies) {
    EXPECT_NE(body.find("\"action\":\"intl_ua\""), std::string::npos);
    // /echo's answer is not JSON, so both reports carry an empty long_code.
    EXPECT_NE(body.find("\\\"long_code\\\":\\\"\\\""), std::string::npos) << body;
  }
  // The two reports may arrive in either order, so their bodies are searched together.
  EXPECT_NE((bodies[0] + bodies[1]).find("\\\"short_code\\\":\\\"ssss\\\""), std::string::npos);
  EXPECT_NE((bodies[0] + bodies[1]).find("\\\"short_code\\\":\\\"ab c\\\""), std::string::npos);
}

// The lookup's answer is a line of JSON: one beyond the few KiB the program
// takes is not read, and the report goes out without a long code.
TEST_F(QosTest, AShortLinkAnswerIsTakenUpToItsLimit) {
  // {"code":"LONG","pad":"xx..."} of exactly `size` bytes.
  const auto answer = [](size_t size) {
    const std::string head = R"({"code":"LONG","pad":")";
    // Worked: the head is 22 bytes, so for 16384 the padding is 16360 x's, and with the closing
    // two bytes the answer is exactly 16384.
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
  };
  server_.Serve("ua", answer(16 * 1024));
  // The fourth argument is the lookup's address, so this startup lookup reads the served answer of
  // exactly the limit and gets LONG.
  qos_.Init(2000, "4242", server_.Url("/echo?report"), server_.Url("/served/ua"));
  ASSERT_EQ(Reports(1).size(), 1u);
  // One byte over the limit: RequestUA's report then goes out with an empty long_code.
  server_.Serve("ua", answer(16 * 1024 + 1));
  qos_.RequestUA("beyond", "1");
  const std::vector<std::string> bodies = Reports(2);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(bodies[0].find(R"(\"short_code\":\"ssss\")"), std::string::npos) << bodies[0];
  EXPECT_NE(bodies[0].find(R"(\"long_code\":\"LONG\")"), std::string::npos) << bodies[0];
  EXPECT_NE(bodies[1].find(R"(\"short_code\":\"beyond\")"), std::string::npos) << bodies[1];
  EXPECT_NE(bodies[1].find(R"(\"long_code\":\"\")"), std::string::npos) << bodies[1];
}

TEST(ShortLink, AddressAndAnswer) {
  unsetenv("ORBWELD_SHORT_LINK_URL");
  // When both the address argument and ORBWELD_SHORT_LINK_URL are empty, the built-in address is
  // used.
  EXPECT_EQ(ShortLinkRequestUrl("", "111"),
            "https://short-link.orbweld.invalid/api/v1/trevane.platform.game.MarlowProxy/Short2Long"
            "?sdk_version=2.0&source=1&game_id=111");
  // The game id is percent-encoded, so space becomes %20, & becomes %26 and = becomes %3D. The
  // given base address is used as it stands.
  EXPECT_EQ(ShortLinkRequestUrl("http://h/x", "1 2&a=b"), "http://h/x?sdk_version=2.0&source=1&game_id=1%202%26a%3Db");
  setenv("ORBWELD_SHORT_LINK_URL", "http://127.0.0.1:9/s", 1);
  // When no address is passed, the environment's address replaces the built-in one.
  EXPECT_EQ(ShortLinkRequestUrl("", "7"), "http://127.0.0.1:9/s?sdk_version=2.0&source=1&game_id=7");
  unsetenv("ORBWELD_SHORT_LINK_URL");

  const struct {
    int status;
    const char* body;
    const char* long_code;
  } answers[] = {
      {200, R"({"code":"LONG"})", "LONG"}, {404, R"({"code":"LONG"})", ""}, {0, "", ""},
      {200, R"({"code":5})", ""},          {200, "[\"code\"]", ""},         {200, "{}", ""},
      {200, "// c\n{\"code\":\"C\"}", "C"}, {200, "not json", ""},
  };
  // From the table, only status 200 with an object whose code is a string yields a long code, and
  // a comment before the object is accepted. Anything else gives an empty one.
  for (const auto& a : answers) {
    SCOPED_TRACE(a.body);
    EXPECT_EQ(ShortLinkLongCode(a.status, a.body), a.long_code);
  }
}

TEST_F(QosTest, TheInstallGuidIsMadeOnceAndKeptBesideOtherSettings) {
  const std::string path = QuilldropQos::InstallGuidPath();
  // The GUID is kept under XDG_CONFIG_HOME, which the fixture points at config_home_.
  ASSERT_EQ(path, config_home_.path() + "/Corvanta/Halvex/Common.ini");
  const std::string first = qos_.GetInstallGuid();
  // Braces around uppercase hex in groups of 8, 4, 4, 4 and 12.
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})"))) << first;
  EXPECT_EQ(platform::ReadProfileString(path, "QOS", "GUID", ""), first);
  QuilldropQos second;
  // A second instance reads back the stored GUID instead of making another.
  EXPECT_EQ(second.GetInstallGuid(), first);
}

// The text of every log line the program in `folder` wrote (UTF-16LE files).
std::vector<std::string> LogLines(const std::string& folder) {
  std::vector<std::string> lines;
  std::error_code error;
  // A missing Logs folder sets error and yields no lines instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/Logs", error)) {
    const std::string bytes = ReadFileBytes(entry.path());
    std::u16string wide;
    // Each pair of bytes forms one little-endian UTF-16 unit; an odd final byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      wide +=
          static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    std::string text;
    framework::WideToUtf8(wide, text);
    // Splits on '\n'. A final newline adds no empty line, and any '\r' stays in its line.
    for (size_t start = 0, end = 0; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
    }
  }
  return lines;
}

TEST(CrashReport, ACrashInAChildReachesTheReportEndpointAndIsLoggedAsEveryReport) {
  TempFolder folder;
  const std::string tool = folder.path() + "/crash_report_probe";
  // The probe runs from the folder that holds LogConfig.ini, and the Logs folder there is read
  // back afterwards.
  std::filesystem::copy_file(std::string(ORBWELD_TEST_TOOLS_DIR) + "/crash_report_probe", tool);
  folder.WriteFile("LogConfig.ini", "[Default]\nOutputDebugString=\nWriteToLogFile=ET\n");
  LoopbackHttpServer server;
  TempFolder config_home;
  ScopedEnv xdg("XDG_CONFIG_HOME", config_home.path());
  ScopedEnv short_link("ORBWELD_SHORT_LINK_URL", server.Url("/echo"));
  const std::string url = server.Url("/echo");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(tool.c_str(), tool.c_str(), url.c_str(), static_cast<char*>(nullptr));
    // When exec fails, _exit keeps the child from going on to run the rest of the test.
    _exit(127);
  }
  std::string crash;
  // Polls the server every 20 ms, for up to 30 seconds, for a body whose action is crash.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (crash.empty() && std::chrono::steady_clock::now() < give_up) {
    for (const auto& request : server.Requests()) {
      if (request.body.find("\"action\":\"crash\"") != std::string::npos) crash = request.body;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int status = 0;
  waitpid(child, &status, 0);
  // waitpid reaps the child, and WIFSIGNALED shows it ended by a signal.
  EXPECT_TRUE(WIFSIGNALED(status)) << status;
  ASSERT_FALSE(crash.empty());
  EXPECT_NE(crash.find("\"subaction\":\"main_process_crash\""), std::string::npos) << crash;
  EXPECT_NE(crash.find("\\\"crash_info\\\":\\\""), std::string::npos) << crash;
  EXPECT_NE(crash.find("\"game_id\":4242"), std::string::npos) << crash;
  int logged = 0;
  for (const std::string& line : LogLines(folder.path())) {
    const size_t at = line.find("[QuilldropQos][T][QuilldropQos]OnReportData data=");
    if (at != std::string::npos && line.find("\"action\":\"crash\"") != std::string::npos) {
      ++logged;
      // The first '=' after the tag ends "data=". The text after it plus a newline must equal the
      // posted body exactly.
      EXPECT_EQ(line.substr(line.find('=', at) + 1) + "\n", crash) << "the log shows another report than was sent";
    }
  }
  EXPECT_EQ(logged, 1);
}

TEST(UiLanguageId, FromTheLocaleThroughTheTable) {
  const struct {
    const char* lc_all;
    uint16_t id;
  } cases[] = {{"de_DE.UTF-8", 0x0407}, {"zh_TW", 0x0404}, {"zh_SG", 0x0804}, {"pt", 0x0416},
               {"C", 0x0409},           {"POSIX", 0x0409}, {"xx_YY", 0x0409}, {"", 0x0409}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lc_all);
    // From the table, a language without a region, such as pt, still maps. C, POSIX, an unknown
    // locale and an empty one all fall back to 0x0409.
    EXPECT_EQ(LanguageIdOf(UserUiLanguageFromLocale(c.lc_all, nullptr, nullptr)), c.id);
  }
}

}  // namespace
