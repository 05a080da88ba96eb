// The transfer on its own: requests built by the front builders and
// performed on the test thread, against a server on 127.0.0.1.

#include "framework/http/http_req.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "framework/http/http_util.h"
#include "framework/support/loopback_http_server.h"


namespace {

using korlan_vexa::http_req;
using korlan_vexa::transfer_limits;
namespace http_util = korlan_vexa::http_util;

void Ignore(const http_util::http_res&) {}

// Bounds short enough to test, long enough for a loaded machine.
transfer_limits QuickLimits() {
  transfer_limits limits;
  limits.connect_timeout_ms = 5000;
  limits.low_speed_seconds = 1;
  return limits;
}

const http_util::http_res& PerformNow(http_req& request, const transfer_limits& limits = QuickLimits()) {
  std::atomic<bool> abort{false};
  request.Perform(limits, abort);
  return request.res;
}

std::unique_ptr<http_req> MakeGet(const std::string& url) {
  auto request = std::make_unique<http_req>();
  request->SetUrl(url);
  request->WriteToMemory();
  request->SetCallback(Ignore);
  return request;
}

class HttpReqTest : public ::testing::Test {
 protected:
  LoopbackHttpServer server_;
  const TempFolder temp_;
  const std::filesystem::path folder_{temp_.path()};
};

TEST(RefererLineTest, SchemeAndHostOfUrlsWithAPath) {
  struct Case {
    std::string url;
    const char* line;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/report/v1", "Referer:http://127.0.0.1:8080/"},
      {"https://example.test/", "Referer:https://example.test/"},
      {"https://example.test/a/b?c=d/e", "Referer:https://example.test/"},
      {"http://user@host:1/x", "Referer:http://user@host:1/"},
      {"http://127.0.0.1:8080", ""},   // nothing after the host
      {"http://127.0.0.1:8080?q=/", "Referer:http://127.0.0.1:8080?q=/"},  // host part ends at the slash
      {"ftp://example.test/file", ""},
      {"HTTP://example.test/", ""},    // the scheme is matched as written
      {"http:///path", ""},            // no host part
      {"http://a b/c", ""},            // white space ends the host part before the slash
      {"http://a\vb/c", ""},
      {"https://example.test/" + std::string(1000000, 'p'), "Referer:https://example.test/"},  // a long path
      {"https://" + std::string(1000000, 'h'), ""},
      {" http://example.test/", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(http_util::referer_line(c.url), c.line) << c.url.substr(0, 40);
  }
}

std::vector<std::string> HeaderLines(const http_req& request) {
  std::vector<std::string> lines;
  for (const curl_slist* item = request.headers; item; item = item->next) lines.emplace_back(item->data);
  return lines;
}

TEST(PostJsonRequestTest, RefererComesBeforeTheContentTypeAndOnlyForUrlsWithAPath) {
  auto with_path = http_util::make_post_json("http://127.0.0.1:9/x", "{}", Ignore);
  EXPECT_EQ(HeaderLines(*with_path),
            (std::vector<std::string>{"Referer:http://127.0.0.1:9/", "Content-Type:application/json"}));
  auto without_path = http_util::make_post_json("http://127.0.0.1:9", "{}", Ignore);
  EXPECT_EQ(HeaderLines(*without_path), (std::vector<std::string>{"Content-Type:application/json"}));
}

TEST(PostJsonRequestTest, TheFirstErrorWinsAndLaterSettersDoNothing) {
  http_req request;
  request.SetUrl("");
  request.SetPostBody("{}");
  request.AddHeader("X-Later: 1");
  request.WriteToFile("/nonexistent-folder/file");
  EXPECT_EQ(request.res.error, http_util::kHttpEmptyArgument);
  EXPECT_EQ(request.headers, nullptr);
  EXPECT_EQ(request.out_file, nullptr);
}

TEST_F(HttpReqTest, TransferResults) {
  RefusingPort refusing;
  struct Case {
    const char* name;
    std::unique_ptr<http_req> request;
    int32_t error;
    int32_t http_code;
    std::string body;
  };
  Case cases[] = {
      {"echo", http_util::make_post_json(server_.Url("/echo"), R"({"a":1})", Ignore), 0, 200, R"(echo:{"a":1})"},
      {"404 is an answer", MakeGet(server_.Url("/missing")), 0, 404, "not here"},
      {"refused", http_util::make_post_json(refusing.Url("/echo"), "{}", Ignore), 1024, 0, ""},
      {"silent peer", http_util::make_post_json(server_.Url("/silent"), "{}", Ignore), 3, 0, ""},
  };
  for (Case& c : cases) {
    const http_util::http_res& res = PerformNow(*c.request);
    EXPECT_EQ(res.error, c.error) << c.name;
    EXPECT_EQ(res.http_code, c.http_code) << c.name;
    EXPECT_TRUE(res.done) << c.name;
    EXPECT_EQ(res.body, c.body) << c.name;
  }
  EXPECT_EQ(cases[0].request->res.curl_code, 0);
  EXPECT_EQ(cases[2].request->res.curl_code, -CURLE_COULDNT_CONNECT);
  EXPECT_EQ(cases[3].request->res.curl_code, 28);
}

TEST_F(HttpReqTest, PostCarriesItsBodyAndHeaders) {
  auto request = http_util::make_post_json(server_.Url("/echo"), R"({"k":"v"})", Ignore);
  ASSERT_EQ(PerformNow(*request).error, 0);
  auto received = server_.Requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].body, R"({"k":"v"})");
  EXPECT_EQ(received[0].referer, server_.Url("/"));
  EXPECT_EQ(received[0].content_type, "application/json");
}

TEST_F(HttpReqTest, DownloadWritesExactlyTheBytesReceived) {
  struct Case {
    const char* path;
    size_t size;
  };
  const Case cases[] = {{"/bytes/1", 1}, {"/bytes/300000", 300000}, {"/empty", 0}};
  for (const Case& c : cases) {
    const auto file = folder_ / "out.bin";
    std::ofstream(file) << "older and longer content that must not survive";
    auto request = http_util::make_download(server_.Url(c.path), file.string(), Ignore);
    const http_util::http_res& res = PerformNow(*request);
    EXPECT_EQ(res.error, 0) << c.path;
    EXPECT_EQ(res.http_code, 200) << c.path;
    EXPECT_TRUE(res.body.empty()) << c.path;
    EXPECT_EQ(ReadFileBytes(file), LoopbackHttpServer::ByteBody(c.size)) << c.path;
  }
}

TEST_F(HttpReqTest, DownloadOntoAFullDiskFails) {
  // A small body fails only when the file is closed, a large one while it is
  // written.
  for (const char* path : {"/bytes/16", "/bytes/1000000"}) {
    auto request = http_util::make_download(server_.Url(path), "/dev/full", Ignore);
    ASSERT_EQ(request->res.error, 0) << path;
    const http_util::http_res& res = PerformNow(*request);
    EXPECT_EQ(res.error, http_util::kHttpTransferFailed) << path;
    EXPECT_EQ(res.curl_code, -CURLE_WRITE_ERROR) << path;
    EXPECT_EQ(res.http_code, 0) << path;
    EXPECT_EQ(request->out_file, nullptr) << path;
  }
}

TEST_F(HttpReqTest, RequestsThatCannotBeMadeCarryTheirError) {
  std::filesystem::create_directories(folder_ / "a-folder");
  struct Case {
    const char* name;
    std::unique_ptr<http_req> request;
    int32_t error;
  };
  const std::string url = server_.Url("/echo");
  Case cases[] = {
      {"empty url", http_util::make_post_json("", "{}", Ignore), http_util::kHttpEmptyArgument},
      {"empty body", http_util::make_post_json(url, "", Ignore), http_util::kHttpEmptyArgument},
      {"no callable", http_util::make_post_json(url, "{}", nullptr), http_util::kHttpEmptyArgument},
      {"empty path", http_util::make_download(url, "", Ignore), http_util::kHttpEmptyArgument},
      {"missing folder", http_util::make_download(url, (folder_ / "no/such/file").string(), Ignore),
       http_util::kHttpFileNotOpened},
      {"folder in the file's place", http_util::make_download(url, (folder_ / "a-folder").string(), Ignore),
       http_util::kHttpFileNotOpened},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.request->res.error, c.error) << c.name;
    // Performing one anyway sends nothing.
    PerformNow(*c.request);
    EXPECT_EQ(c.request->res.error, c.error) << c.name;
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(HttpReqTest, SettingTheAbortFlagEndsARunningTransfer) {
  auto request = http_util::make_post_json(server_.Url("/silent"), "{}", Ignore);
  std::atomic<bool> abort{true};
  request->Perform(transfer_limits{}, abort);
  EXPECT_EQ(request->res.error, http_util::kHttpTransferFailed);
  EXPECT_EQ(request->res.curl_code, -CURLE_ABORTED_BY_CALLBACK);
}

}  // namespace
