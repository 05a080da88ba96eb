/*
 * Tests the game-info service a WrenlyManager registers, in its typed form through call_service
 * and in its text form looked up by name among comm_center's string services. Each test gets a
 * fresh manager built on a test factory. The answers come from the manager's game_id_ and
 * promote_id_ and from its configuration file. Once the manager is destroyed, the service is gone.
 */
#include <gtest/gtest.h>

#include "app/services/repo_messages.h"
#include "app/support/test_stages.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "common/temp_folder.h"
#include "framework/bus/comm_center.h"

using namespace framework;
using namespace app;

namespace {

class ManagerServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    manager_ = std::make_shared<WrenlyManager>(std::make_unique<TestFactory>(log_, script_));
  }
  // Calls the text handler directly with a raw request and returns its reply. If the service is
  // missing, the test fails and the reply stays empty.
  std::string CallText(const std::string& request) {
    auto& services = comm_center::string_services();
    const auto it = services.find("i_service_get_wrenly_game_info");
    EXPECT_NE(it, services.end());
    std::string reply;
    if (it != services.end()) it->second.handler(request.c_str(), reply);
    return reply;
  }

  ScopedStateFolder state_;
  CallLog log_;
  TestScript script_;
  std::shared_ptr<WrenlyManager> manager_;
};

TEST_F(ManagerServicesTest, GameIdThatIsNotADecimalNumberReadsAsZero) {
  const struct {
    const char* game_id;
    uint64_t number;
  } cases[] = {
      {"55555", 55555},  {" 42", 42},  {"18446744073709551615", 18446744073709551615ull},
      {"abc", 0},        {"", 0},      {"-5", 0},
      {"18446744073709551616", 0},    {"12ab", 0},  {"42 ", 42},  {"+5", 0},  {"1 2", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game_id);
    manager_->game_id_ = c.game_id;
    auto info = std::make_shared<i_service_get_wrenly_game_info>();
    call_service(info);
    EXPECT_EQ(info->game_id, c.number);
  }
}

TEST_F(ManagerServicesTest, TheTextFormSurvivesAnyRequest) {
  manager_->game_id_ = "77";
  // Requests with negative, fractional, huge or unreadable sequence numbers, and an empty request,
  // must all still get a reply carrying the game id.
  for (const char* request : {"{\"seq_num_\":-5}", "{\"seq_num_\":7}", "{\"seq_num_\":1e300}", "not json", ""}) {
    SCOPED_TRACE(request);
    const std::string reply = CallText(request);
    EXPECT_NE(reply.find("\"game_id\":77"), std::string::npos) << reply;
  }
}

TEST(RequestSequenceNumber, ANegativeNumberReadsAsZero) {
  const Logger log("WrenlyManager");
  const struct {
    const char* request;
    int32_t seq_num;
  } cases[] = {
      {"{\"seq_num_\":7}", 7},    {"{\"seq_num_\":-5}", 0}, {"{\"seq_num_\":-1.5}", 0},
      {"{\"seq_num_\":-0.5}", 0}, {"{\"seq_num_\":\"9\"}", 0}, {"not json", 0},
      {"[-3]", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(RequestSequenceNumber(c.request, log, "i_service_get_wrenly_game_info"), c.seq_num);
  }
}

TEST_F(ManagerServicesTest, GameInfoComesFromTheConfigurationWithItsOwnDefaults) {
  TempFolder temp;
  const struct {
    const char* config;
    int32_t branch_id, version_id, is_for_launcher, need_login_pack_cfg;
    uint64_t wrenly_need_size;
  } cases[] = {
      // IsLauncher defaults to 0 here, unlike the launcher configuration path.
      {"", 1, 0, 0, 0, 0},
      {"<Skiffet><BranchID>3</BranchID><VersionID>9</VersionID><NeedLogin>1</NeedLogin></Skiffet>"
       "<GameParam><IsLauncher>1</IsLauncher><MinNeedSize>2097152</MinNeedSize></GameParam>",
       3, 9, 1, 1, 2147483648ull},
  };
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    // Each case writes a file of its own name, so no case reads a file another case wrote.
    const std::string name = "Quilldrop" + std::to_string(++file) + ".xml";
    temp.WriteFile(name, std::string("<?xml version=\"1.0\"?>\n<Quilldrop>") + c.config + "</Quilldrop>\n");
    manager_->config_.SetFile(temp.Path(name), false);
    manager_->game_id_ = "55555";
    manager_->promote_id_ = "p1";
    auto info = std::make_shared<i_service_get_wrenly_game_info>();
    call_service(info);
    EXPECT_EQ(info->game_id, 55555u);
    EXPECT_EQ(info->branch_id, c.branch_id);
    EXPECT_EQ(info->version_id, c.version_id);
    EXPECT_EQ(info->is_for_launcher, c.is_for_launcher);
    EXPECT_EQ(info->need_login_pack_cfg, c.need_login_pack_cfg);
    EXPECT_EQ(info->wrenly_need_size, c.wrenly_need_size);
    EXPECT_EQ(info->promote_id, "p1");
  }
}

TEST_F(ManagerServicesTest, TheServicesGoWithTheManager) {
  // With the manager gone, call_service leaves game_id at 0 and the text service is no longer
  // registered.
  manager_.reset();
  auto info = std::make_shared<i_service_get_wrenly_game_info>();
  call_service(info);
  EXPECT_EQ(info->game_id, 0u);
  EXPECT_EQ(comm_center::string_services().count("i_service_get_wrenly_game_info"), 0u);
}

}  // namespace
