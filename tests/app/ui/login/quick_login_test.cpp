// The saved-account list: how many items it shows, selection and confirm,
// and the head images it fetches from a loopback server.
#include "app/ui/login/quick_login.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/login/head_image_cache.h"
#include "app/ui/login/login_exe_folder.h"
#include "app/ui/login/login_test_host.h"
#include "common/temp_folder.h"
#include "framework/bus/control_base.h"
#include "framework/http/http_test_pump.h"
#include "framework/http/http_util.h"
#include "framework/support/loopback_http_server.h"
#include "kit/controls/list.h"

namespace {

namespace fs = std::filesystem;
namespace http_util = korlan_vexa::http_util;
using login_test::Click;
using login_test::LoginTestHost;
using login_test::PanelOnHost;
using login_test::TempExeFolder;

// The background image each item shows until a head image is found in the cache; most head checks
// compare against it.
constexpr char kDefaultHead[] = "default_head.png";

// One saved account as the panel's JSON list holds it: head is the image address, and empty means
// the account has none.
struct Account {
  uint64_t uin;
  std::string head;
};

// Builds the parameter Show takes. The count is spliced in unquoted, so a case can pass a
// negative, huge or quoted count. For example, AccountsJson("2", {{5, ""}}) gives
// {"count":2,"list":[{"uin":5,"name":"n","head":"","pwd_saved":1}]}. Heads are not escaped, so
// they must hold no quote.
std::string AccountsJson(const std::string& count, const std::vector<Account>& accounts) {
  std::string list;
  for (const Account& account : accounts) {
    // A comma goes only between entries, so an empty vector yields "list":[].
    if (!list.empty()) list += ",";
    list += "{\"uin\":" + std::to_string(account.uin) + ",\"name\":\"n\",\"head\":\"" + account.head +
            "\",\"pwd_saved\":1}";
  }
  return "{\"count\":" + count + ",\"list\":[" + list + "]}";
}

class QuickLoginTest : public ::testing::Test {
 protected:
  // The list is looked up by name in the host window on every call. Child assumes each item
  // carries acc, head and status subcontrols, which the three readers below rely on.
  kit::CListExUI* List() { return fixture_.host->Control<kit::CListExUI>("QLCList"); }
  kit::CControlUI* Child(int item, const char* name) { return List()->GetItemAt(item)->FindSubControl(name); }
  // Reads one property per item in list order, so a whole list is checked with one EXPECT_EQ.
  std::vector<std::string> AccTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < List()->GetCount(); ++i) texts.push_back(Child(i, "acc")->GetText());
    return texts;
  }
  std::vector<std::string> Heads() {
    std::vector<std::string> heads;
    for (int i = 0; i < List()->GetCount(); ++i) heads.push_back(Child(i, "head")->GetBkImage());
    return heads;
  }
  std::vector<bool> StatusMarks() {
    std::vector<bool> marks;
    for (int i = 0; i < List()->GetCount(); ++i) marks.push_back(Child(i, "status")->IsVisible());
    return marks;
  }

  // Members are built in declaration order and destroyed in reverse. The temporary exe folder
  // therefore exists before the panel and host are made, and outlives them.
  const TempExeFolder exe_;
  PanelOnHost<app::CQuickLogin> fixture_;
};

TEST_F(QuickLoginTest, ShowsTheFirstCountAccountsOfTheList) {
  // Covers uin 0 and the largest uint64, so the item text is checked for the full unsigned value.
  const std::vector<Account> five = {{10001, ""}, {0, ""}, {3, ""}, {4, ""}, {18446744073709551615ull, ""}};
  struct Case {
    std::string param;
    std::vector<std::string> acc_texts;
  };
  // The count caps the items shown. A count above the list length shows every entry. A negative
  // count, an empty list or unparsable text shows none. A quoted count is read as its number.
  const Case cases[] = {
      {AccountsJson("0", five), {}},
      {AccountsJson("2", five), {"10001", ""}},  // uin 0 keeps the item skin's empty text
      {AccountsJson("7", five), {"10001", "", "3", "4", "18446744073709551615"}},
      {AccountsJson("-1", five), {}},
      {AccountsJson("2147483647", {}), {}},
      {AccountsJson("\"2\"", five), {"10001", ""}},
      {"not json", {}},
  };
  for (const Case& c : cases) {
    // Every case starts from five shown items, so an empty result proves the list was cleared
    // rather than never filled.
    fixture_.panel->Show(true, AccountsJson("5", five));  // a full list first, to see it replaced
    fixture_.panel->Show(true, c.param);
    EXPECT_EQ(AccTexts(), c.acc_texts) << c.param;
    // The stored count is the number of items shown, not the number given: "7" with five entries
    // stores 5.
    EXPECT_EQ(fixture_.panel->accounts().count, static_cast<int32_t>(c.acc_texts.size())) << c.param;
    EXPECT_EQ(Heads(), std::vector<std::string>(c.acc_texts.size(), kDefaultHead)) << c.param;
    EXPECT_EQ(StatusMarks(), std::vector<bool>(c.acc_texts.size(), false)) << c.param;
    // No item is selected after a Show.
    EXPECT_EQ(List()->GetCurSel(), -1) << c.param;
    EXPECT_TRUE(fixture_.host->Control("QuickLoginCtn")->IsVisible()) << c.param;
  }
  // Hidden, or without a parameter, the list stays as it is.
  fixture_.panel->Show(false, AccountsJson("1", five));
  // The last case left the list empty. Neither the hidden Show with one account nor the
  // parameterless Show refills it.
  fixture_.panel->Show(true, "");
  EXPECT_EQ(AccTexts(), (std::vector<std::string>{}));
  fixture_.panel->Show(false, "");
  EXPECT_FALSE(fixture_.host->Control("QuickLoginCtn")->IsVisible());
}

TEST_F(QuickLoginTest, SelectionMarkSelectedUinAndConfirm) {
  fixture_.panel->Show(true, AccountsJson("4", {{11, ""}, {22, ""}, {0, ""}, {18446744073709551615ull, ""}}));
  // Sends the notification the list would send on selection; the third field carries the chosen
  // index.
  auto item_select = [&](uintptr_t index) {
    kit::Notification notification{"itemselect", List(), index, -1};
    fixture_.panel->Notify(notification);
  };
  // Only the chosen item's status mark shows, here the one whose uin is the largest uint64.
  item_select(3);
  EXPECT_EQ(StatusMarks(), (std::vector<bool>{false, false, false, true}));
  // An index past the last item, and -1 seen as an unsigned value, are ignored; the earlier mark
  // stays.
  item_select(4);  // beyond the items
  item_select(static_cast<uintptr_t>(-1));
  EXPECT_EQ(StatusMarks(), (std::vector<bool>{false, false, false, true}));
  // Selecting -1 through the panel clears every mark.
  fixture_.panel->SelectItem(-1);
  EXPECT_EQ(StatusMarks(), (std::vector<bool>(4, false)));

  struct Case {
    int selected;
    std::string uin;  // what the host is given; "" for no call
  };
  // Item 2 has uin 0, so GetSelectedUin gives "" and confirm starts no login, as with no selection
  // at all.
  const Case cases[] = {{-1, ""}, {1, "22"}, {2, ""}, {3, "18446744073709551615"}, {0, "11"}};
  kit::Notification confirm = Click(fixture_.host->Control("QLCConfirm"));
  for (const Case& c : cases) {
    // Cleared each round so each case sees only the logins its own confirm produced.
    fixture_.host->logins.clear();
    // The selection is set on the list itself; GetSelectedUin and confirm read it from there.
    List()->SelectItem(c.selected, false);
    EXPECT_EQ(fixture_.panel->GetSelectedUin(), c.uin) << c.selected;
    fixture_.panel->Notify(confirm);
    EXPECT_EQ(fixture_.host->logins, c.uin.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.uin})
        << c.selected;
  }
}

TEST_F(QuickLoginTest, ConfirmAfterTheHostIsGoneDoesNothing) {
  LoginTestHost window;
  // The panel gets the host through this shared pointer; once the test resets it, confirm must
  // record no login even though item 0 with uin 5 is selected.
  auto host = std::make_shared<login_test::DetachedHost>(window);
  auto panel = std::make_shared<app::CQuickLogin>();
  panel->Init(host);
  panel->Show(true, AccountsJson("1", {{5, ""}}));
  window.Control<kit::CListExUI>("QLCList")->SelectItem(0, false);
  host.reset();
  kit::Notification confirm = Click(window.Control("QLCConfirm"));
  panel->Notify(confirm);
  EXPECT_TRUE(window.logins.empty());
}

// Serves the switch service the way a later component would, and records it.
class SwitchStatusRecorder : public framework::control_base {
 public:
  SwitchStatusRecorder() {
    // Each request to the switch-login-status service is answered by appending its status.
    register_typed_service<app::i_service_switch_login_status>(
        [this](std::shared_ptr<app::i_service_switch_login_status> msg) { statuses.push_back(msg->status); });
  }
  std::vector<int32_t> statuses;
};

TEST_F(QuickLoginTest, SwitchAccountCallsTheServiceWithStatusOne) {
  kit::Notification click = Click(fixture_.host->Control("QLCSwitchNor"));
  // The recorder ends up with exactly one status, so this first click, sent while no handler
  // exists, is not kept for later delivery.
  fixture_.panel->Notify(click);  // nobody serves it: nothing happens
  SwitchStatusRecorder recorder;
  fixture_.panel->Notify(click);
  EXPECT_EQ(recorder.statuses, (std::vector<int32_t>{1}));
}

// Head images against a server on 127.0.0.1.
class HeadImageTest : public QuickLoginTest {
 protected:
  // The image bytes are served under /served/head.png.
  HeadImageTest() { server_.Serve("head.png", image_); }

  // The runner answers in submission order, so once a request submitted now
  // is answered, every earlier one has been.
  void FinishDownloads() {
    // The echo callback sets done. Pumping stops once it is set, and the assert fails if PumpUntil
    // returns false. post_json must return a positive value for a submitted request.
    bool done = false;
    ASSERT_GT(
        http_util::post_json(server_.Url("/echo"), "{}", 100, [&done](const http_util::http_res&) { done = true; }), 0);
    ASSERT_TRUE(http_test::PumpUntil([&done] { return done; }));
  }
  // Counts every request except the /echo probes that FinishDownloads sends.
  size_t HeadRequests() {
    size_t count = 0;
    for (const auto& request : server_.Requests()) count += request.path != "/echo" ? 1 : 0;
    return count;
  }

  LoopbackHttpServer server_;
  // The real default head image, so a served download decodes as an image.
  const std::string image_ = ReadFileBytes(ORBWELD_SOURCE_DIR "/res/default_head.png");
};

TEST_F(HeadImageTest, ACachedImageIsUsedWithoutARequest) {
  const std::string url = server_.Url("/served/head.png");
  const std::string path = app::HeadImageCachePath(url);
  // A non-empty cache file is used without decoding it: the item points at the cache path at once,
  // and no request is made or kept pending.
  std::ofstream(path) << "cached";  // any bytes: a cached file is trusted as it is
  fixture_.panel->Show(true, AccountsJson("1", {{7, url}}));
  EXPECT_EQ(Heads(), (std::vector<std::string>{path}));
  FinishDownloads();
  EXPECT_EQ(HeadRequests(), 0u);
  EXPECT_TRUE(fixture_.panel->head_image_requests().empty());
}

TEST_F(HeadImageTest, AnEmptyCachedFileIsFetchedAgain) {
  const std::string url = server_.Url("/served/head.png");
  const std::string path = app::HeadImageCachePath(url);
  // A zero-byte cache file counts as absent: the default head shows, one download overwrites the
  // file with the served bytes, and the item then switches to the path.
  std::ofstream(path).close();
  fixture_.panel->Show(true, AccountsJson("1", {{7, url}}));
  EXPECT_EQ(Heads(), (std::vector<std::string>{kDefaultHead}));
  FinishDownloads();
  EXPECT_EQ(HeadRequests(), 1u);
  EXPECT_EQ(ReadFileBytes(path), image_);
  EXPECT_EQ(Heads(), (std::vector<std::string>{path}));
}

TEST_F(HeadImageTest, ADownloadReachesEveryItemOfItsUinButNoneWithUinZero) {
  const std::string url = server_.Url("/served/head.png");
  server_.Serve("zero.png", image_);
  const std::string zero_url = server_.Url("/served/zero.png");
  // One download for uin 7 updates item 0 and item 2, which has no address of its own, but not
  // item 1 (uin 8). The uin 0 item keeps the default even though its image was downloaded.
  fixture_.panel->Show(true, AccountsJson("4", {{7, url}, {8, ""}, {7, ""}, {0, zero_url}}));
  FinishDownloads();
  const std::string path = app::HeadImageCachePath(url);
  EXPECT_EQ(Heads(), (std::vector<std::string>{path, kDefaultHead, path, kDefaultHead}));
  // Its image is cached all the same, and shown once it is found there.
  fixture_.panel->Show(true, AccountsJson("1", {{0, zero_url}}));
  EXPECT_EQ(Heads(), (std::vector<std::string>{app::HeadImageCachePath(zero_url)}));
}

TEST_F(HeadImageTest, TwoAccountsWithOneAddressShareOneCompleteImage) {
  const std::string url = server_.Url("/served/head.png");
  // Both items point at the one cache path, and the file equals the served image byte for byte.
  fixture_.panel->Show(true, AccountsJson("2", {{1, url}, {2, url}}));
  FinishDownloads();
  const std::string path = app::HeadImageCachePath(url);
  EXPECT_EQ(Heads(), (std::vector<std::string>{path, path}));
  EXPECT_EQ(ReadFileBytes(path), image_);
}

TEST_F(HeadImageTest, OnlyA200WithADecodableImageIsKept) {
  server_.Serve("page.html", "<html>not an image</html>");
  // Replaces the first four characters, "http", with "HTTP", so the kept case shows the scheme
  // check ignores case.
  const std::string upper_case_scheme = "HTTP" + server_.Url("/served/head.png").substr(4);
  struct Case {
    std::string url;
    bool kept;
  };
  // The 404 and 203 cases serve the real image as their body, so the status alone rejects them.
  // The other rejects fail by status, an empty or non-image body, or a cut-off transfer.
  const Case cases[] = {
      {server_.Url("/missing"), false},
      {server_.Url("/status/500"), false},
      {server_.Url("/served/head.png?status=404"), false},  // an error page that happens to be an image
      {server_.Url("/served/head.png?status=203"), false},
      {server_.Url("/empty"), false},
      {server_.Url("/served/page.html"), false},
      {server_.Url("/bytes/4096"), false},
      {server_.Url("/cut/100000"), false},
      {upper_case_scheme, true},
  };  // clang-format: one case a line
  for (const Case& c : cases) {
    fixture_.panel->Show(true, AccountsJson("1", {{9, c.url}}));
    FinishDownloads();
    const std::string path = app::HeadImageCachePath(c.url);
    EXPECT_EQ(fs::exists(path), c.kept) << c.url;
    EXPECT_EQ(Heads(), (std::vector<std::string>{c.kept ? path : kDefaultHead})) << c.url;
  }
  // Each case, rejected or kept, made exactly one request.
  EXPECT_EQ(HeadRequests(), std::size(cases));
}

TEST_F(HeadImageTest, OtherSchemesStartNothingAndMakeNoFile) {
  const std::string served = server_.Url("/served/head.png");
  // Leaves host:port/path with no scheme at all.
  const std::string without_scheme = served.substr(std::string("http://").size());
  for (const std::string& url :
       {std::string("file:///etc/hostname"), std::string("FILE:///etc/hostname"),
        "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/served/head.png", without_scheme}) {
    fixture_.panel->Show(true, AccountsJson("1", {{9, url}}));
    EXPECT_EQ(Heads(), (std::vector<std::string>{kDefaultHead})) << url;
  }
  FinishDownloads();
  EXPECT_EQ(HeadRequests(), 0u);
  // No pending request remains and no dl folder is made under the exe folder.
  EXPECT_TRUE(fixture_.panel->head_image_requests().empty());
  EXPECT_FALSE(fs::exists(exe_.Path("dl")));
}

TEST_F(HeadImageTest, ACompletionAfterThePanelIsGoneDoesNothing) {
  const std::string url = server_.Url("/served/head.png");
  fixture_.panel->Show(true, AccountsJson("1", {{7, url}}));
  ASSERT_EQ(fixture_.panel->head_image_requests().size(), 1u);
  // The panel is destroyed while its request is pending. The host outlives it, so Heads() still
  // reads the list and finds the default head.
  fixture_.panel.reset();
  FinishDownloads();  // the answer comes back to a panel that is gone (ASan watches)
  EXPECT_EQ(HeadRequests(), 1u);
  EXPECT_EQ(Heads(), (std::vector<std::string>{kDefaultHead}));
}

}  // namespace
