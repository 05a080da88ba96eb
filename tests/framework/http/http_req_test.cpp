// The transfer on its own: requests built by the front builders and
// performed on the test thread, against a server on 127.0.0.1.

#include "framework/http/http_req.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// A do-nothing completion for tests that inspect res directly; the builders refuse a null callable
// with kHttpEmptyArgument, so something callable has to be passed.
void Ignore(const http_util::http_res&) {}

// Bounds short enough to test, long enough for a loaded machine.
transfer_limits QuickLimits() {
  // Only these two bounds are changed from the defaults; the silent-peer cases rely on them to end
  // with an error instead of waiting until the test is killed.
  transfer_limits limits;
  limits.connect_timeout_ms = 5000;
  limits.low_speed_seconds = 1;
  return limits;
}

// Runs the transfer synchronously on the calling thread with an abort flag that stays false, and
// returns a reference into the request, valid only while the request lives. The default argument
// builds fresh limits on each call.
const http_util::http_res& PerformNow(http_req& request, const transfer_limits& limits = QuickLimits()) {
  std::atomic<bool> abort{false};
  request.Perform(limits, abort);
  return request.res;
}

// No post body is set; the answer goes to res.body through WriteToMemory, and the callable is the
// no-op so only res is checked.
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
  // Initialised from temp_, which works only because temp_ is declared before this member and is
  // therefore built first.
  const std::filesystem::path folder_{temp_.path()};
};

TEST(RefererLineTest, SchemeAndHostOfUrlsWithAPath) {
  struct Case {
    std::string url;
    const char* line;
  };
  // The expected line is the scheme, "://" and the host part through the first slash after it. An
  // empty string comes back when there is no such slash, when the scheme is not exactly http or
  // https, when the host part is empty, or when white space comes before the slash. A query with
  // no earlier slash stays in the host part, as "?q=/" shows.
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
    // Only the first 40 characters go into the failure message, so the million-character cases
    // stay readable.
    EXPECT_EQ(http_util::referer_line(c.url), c.line) << c.url.substr(0, 40);
  }
}

std::vector<std::string> HeaderLines(const http_req& request) {
  std::vector<std::string> lines;
  // Walks the libcurl list in insertion order, so the comparisons below also check the order in
  // which the headers were added.
  for (const curl_slist* item = request.headers; item; item = item->next) lines.emplace_back(item->data);
  return lines;
}

TEST(PostJsonRequestTest, RefererComesBeforeTheContentTypeAndOnlyForUrlsWithAPath) {
  auto with_path = http_util::make_post_json("http://127.0.0.1:9/x", "{}", Ignore);
  EXPECT_EQ(HeaderLines(*with_path),
            (std::vector<std::string>{"Referer:http://127.0.0.1:9/", "Content-Type:application/json"}));
  auto without_path = http_util::make_post_json("http://127.0.0.1:9", "{}", Ignore);
  // No slash follows the host, so no Referer is added and only the content type remains.
  EXPECT_EQ(HeaderLines(*without_path), (std::vector<std::string>{"Content-Type:application/json"}));
}

TEST(PostJsonRequestTest, TheFirstErrorWinsAndLaterSettersDoNothing) {
  http_req request;
  // The empty URL records kHttpEmptyArgument. Each later setter sees that error and returns early:
  // no header is added, and no file is opened, even for a path in a missing folder that would
  // otherwise report kHttpFileNotOpened.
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
  // The error and curl codes are pinned as raw values. A 404 counts as a completed transfer with
  // error 0. Both failure cases still end with done set, a zero status and an empty body.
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
  // Note the signs: the refused case stores the negated libcurl code, while the silent case stores
  // 28 as a positive value.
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
  // The URL's path is "/echo", so the Referer the server saw is the server's root URL, ending at
  // the first slash.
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
    // The old content is longer than the small bodies, so a file that was overwritten in place
    // without being truncated would fail the byte comparison.
    std::ofstream(file) << "older and longer content that must not survive";
    auto request = http_util::make_download(server_.Url(c.path), file.string(), Ignore);
    const http_util::http_res& res = PerformNow(*request);
    EXPECT_EQ(res.error, 0) << c.path;
    EXPECT_EQ(res.http_code, 200) << c.path;
    // A download sends the answer to the file, so res.body stays empty, including for the
    // zero-byte "/empty" answer.
    EXPECT_TRUE(res.body.empty()) << c.path;
    EXPECT_EQ(ReadFileBytes(file), LoopbackHttpServer::ByteBody(c.size)) << c.path;
  }
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Sorting makes the listing independent of directory order. For example, "head.png" sorts before
  // "head.png.tmp.<pid>.<n>" because it is a prefix of it.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(HttpReqTest, ADownloadReplacesTheFileOnlyWhenItsTransferSucceeded) {
  RefusingPort refusing;
  const std::string old_content = "the complete file of an earlier run";
  struct Case {
    const char* name;
    std::string url;
    bool abort;
    int32_t error;
    int32_t curl_code;
    std::string content;  // of the file afterwards
  };
  // What counts is the transfer, not the HTTP status: the 404 body "not here" replaces the file. A
  // cut-short, refused or aborted transfer keeps the earlier content. The aborted case starts with
  // the flag already set against a peer that never answers.
  const Case cases[] = {
      {"complete", server_.Url("/bytes/300000"), false, 0, 0, LoopbackHttpServer::ByteBody(300000)},
      {"404 is the caller's to judge", server_.Url("/missing"), false, 0, 0, "not here"},
      {"cut short", server_.Url("/cut/300000"), false, http_util::kHttpTransferFailed, -CURLE_PARTIAL_FILE,
       old_content},
      {"refused", refusing.Url("/bytes/10"), false, http_util::kHttpTransferFailed, -CURLE_COULDNT_CONNECT,
       old_content},
      {"aborted", server_.Url("/silent"), true, http_util::kHttpTransferFailed, -CURLE_ABORTED_BY_CALLBACK,
       old_content},
  };
  for (const Case& c : cases) {
    const auto file = folder_ / "game.dat";
    // The file is rewritten on every pass, because the complete and 404 cases replace it.
    std::ofstream(file) << old_content;
    auto request = http_util::make_download(c.url, file.string(), Ignore);
    std::atomic<bool> abort{c.abort};
    request->Perform(QuickLimits(), abort);
    EXPECT_EQ(request->res.error, c.error) << c.name;
    EXPECT_EQ(request->res.curl_code, c.curl_code) << c.name;
    EXPECT_EQ(ReadFileBytes(file), c.content) << c.name;
    // The request is destroyed before the folder is listed, so the check covers whatever the
    // request's destruction leaves behind as well as what Perform leaves.
    request.reset();
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"game.dat"}) << c.name;  // no temporary file left
  }
}

TEST_F(HttpReqTest, ADownloadWritesBesideTheFileUntilItEnds) {
  const auto file = folder_ / "head.png";
  std::ofstream(file) << "old";
  {
    // The temporary file already exists once the builder returns, before any transfer, while the
    // target still holds its old content.
    auto unperformed = http_util::make_download(server_.Url("/bytes/10"), file.string(), Ignore);
    const std::vector<std::string> entries = FolderEntries(folder_);
    ASSERT_EQ(entries.size(), 2u);
    // Named so that a crash sweep recognises it: "<name>.tmp.<pid>.<n>".
    EXPECT_TRUE(entries[1].starts_with("head.png.tmp." + std::to_string(getpid()) + ".")) << entries[1];
    EXPECT_EQ(ReadFileBytes(file), "old");
  }
  // A request dropped before its transfer leaves nothing behind.
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"head.png"});
  // The unperformed request removed its temporary file when it was destroyed, and the target was
  // never touched.
  EXPECT_EQ(ReadFileBytes(file), "old");
}

TEST_F(HttpReqTest, ADownloadThroughALinkReplacesItsTargetAndKeepsTheMode) {
  const auto target = folder_ / "real.bin";
  const auto link = folder_ / "link.bin";
  std::ofstream(target) << "old";
  // The target gets mode 0600 so the check at the end can tell a kept mode from the mode of a
  // newly created file.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(target, link);
  auto request = http_util::make_download(server_.Url("/bytes/5"), link.string(), Ignore);
  ASSERT_EQ(PerformNow(*request).error, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // The link is still a link, so the new bytes were written to the file it points to rather than
  // replacing the link itself.
  EXPECT_EQ(ReadFileBytes(target), LoopbackHttpServer::ByteBody(5));
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(HttpReqTest, ANewDownloadedFileIsNeverWritableByOthersWhateverTheUmask) {
  // The umask is cleared before the builder runs, because the builder creates the temporary file.
  const mode_t old_umask = umask(0);
  const auto file = folder_ / "head.png";
  auto request = http_util::make_download(server_.Url("/bytes/5"), file.string(), Ignore);
  const int32_t error = PerformNow(*request).error;
  // The umask is restored before the assertion, so a failure does not leave umask 0 in place for
  // later tests.
  umask(old_umask);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_write,
            std::filesystem::perms::none);
}

TEST_F(HttpReqTest, OnlyHttpAndHttpsAreFetchedOrFollowed) {
  const std::string secret = "local file content";
  temp_.WriteFile("secret.txt", secret);
  const std::string file_url = "file://" + temp_.Path("secret.txt");
  // The server answers "/redirect" with a redirect whose Location comes from "to", here a file URL
  // for the secret written above.
  const std::string redirect_url = server_.Url("/redirect?to=" + file_url);

  auto direct = MakeGet(file_url);
  // A file URL asked for directly is refused as an unsupported protocol, so no local file is read.
  EXPECT_EQ(PerformNow(*direct).error, http_util::kHttpTransferFailed);
  EXPECT_EQ(direct->res.curl_code, -CURLE_UNSUPPORTED_PROTOCOL);

  // The runner follows no redirect: the answer is the redirect itself.
  auto redirected = MakeGet(redirect_url);
  EXPECT_EQ(PerformNow(*redirected).error, 0);
  EXPECT_EQ(redirected->res.http_code, 302);

  // Even a handle told to follow redirects goes to no file.
  auto following = MakeGet(redirect_url);
  // The option is set on the raw handle after the builder and before Perform, overriding the
  // runner's no-follow setting for this one request.
  curl_easy_setopt(following->curl, CURLOPT_FOLLOWLOCATION, 1L);
  EXPECT_EQ(PerformNow(*following).error, http_util::kHttpTransferFailed);
  EXPECT_EQ(following->res.curl_code, -CURLE_UNSUPPORTED_PROTOCOL);
  // The body is also checked, so a file read that produced a body would be caught even if the
  // error codes looked right.
  EXPECT_EQ(following->res.body.find(secret), std::string::npos);

  // ... while one to http is followed.
  auto to_http = MakeGet(server_.Url("/redirect?to=" + server_.Url("/bytes/4")));
  // The same override with an http target does follow the redirect, and the answer is the redirect
  // target's four bytes.
  curl_easy_setopt(to_http->curl, CURLOPT_FOLLOWLOCATION, 1L);
  EXPECT_EQ(PerformNow(*to_http).error, 0);
  EXPECT_EQ(to_http->res.body, LoopbackHttpServer::ByteBody(4));
}

// Every request of the program ends at the first answer: a redirect is its
// answer, and the address it names is never asked.
TEST_F(HttpReqTest, NoRequestOfTheProgramFollowsARedirect) {
  const TempFolder downloads;
  const std::string echo = server_.Url("/echo");
  const std::string bytes = server_.Url("/bytes/4");
  struct Case {
    const char* name;
    std::unique_ptr<http_req> request;
    int32_t status;
  };
  // One case for each way of building a request, and each case uses a different redirect status,
  // so every reported code can only come from the redirect answer itself.
  Case cases[] = {
      {"post", http_util::make_post_json(server_.Url("/redirect?status=307&to=" + echo), "{}", Ignore), 307},
      {"detached post", http_util::MakeDetachedPostJson(server_.Url("/redirect?status=308&to=" + echo), "{}"), 308},
      {"download", http_util::make_download(server_.Url("/redirect?to=" + bytes), downloads.Path("out.bin"), Ignore),
       302},
      {"get", MakeGet(server_.Url("/redirect?status=301&to=" + bytes)), 301},
  };
  for (Case& c : cases) {
    const http_util::http_res& res = PerformNow(*c.request);
    EXPECT_EQ(res.error, 0) << c.name;
    EXPECT_EQ(res.http_code, c.status) << c.name;
  }
  // Every request the server saw was for "/redirect", and the count equals the four cases, so no
  // redirect target was ever requested.
  for (const LoopbackHttpServer::Received& received : server_.Requests()) {
    EXPECT_EQ(received.path, "/redirect") << "a redirect was followed";
  }
  EXPECT_EQ(server_.RequestCount(), std::size(cases));
  // The downloaded file does not hold the target's four bytes, so the download stored the redirect
  // answer and not the target.
  EXPECT_NE(ReadFileBytes(downloads.Path("out.bin")), LoopbackHttpServer::ByteBody(4));
}

TEST_F(HttpReqTest, DownloadOntoAFullDiskFails) {
  // A small body fails only when the file is closed, a large one while it is
  // written.
  for (const char* path : {"/bytes/16", "/bytes/1000000"}) {
    auto request = http_util::make_download(server_.Url(path), "/dev/full", Ignore);
    // Building succeeds, because "/dev/full" opens without error; this keeps the failure below
    // tied to the transfer, not to the builder.
    ASSERT_EQ(request->res.error, 0) << path;
    const http_util::http_res& res = PerformNow(*request);
    EXPECT_EQ(res.error, http_util::kHttpTransferFailed) << path;
    EXPECT_EQ(res.curl_code, -CURLE_WRITE_ERROR) << path;
    EXPECT_EQ(res.http_code, 0) << path;
    // The file handle is released even when the write fails, so nothing stays open after a failed
    // download.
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
  // Each error is recorded by the builder. A directory that already exists where the file should
  // go fails to open just like a path in a missing folder.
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
    // The builder's error is still the one held after Perform, and the server count at the end
    // shows that none of these requests was sent.
    EXPECT_EQ(c.request->res.error, c.error) << c.name;
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// An answer is held to its request's limit whether its length is announced
// (refused before the body comes) or not (counted as it arrives), in memory
// and into a file; what passes the limit leaves nothing behind.
TEST_F(HttpReqTest, AnAnswerPassingItsLimitFailsTheRequest) {
  // The "/served/answer" cases below expect a body of exactly "pad" bytes, sent chunked, so no
  // length is announced ahead of the body.
  server_.Serve("answer", R"({"code":"LONG"})");
  constexpr size_t kLimit = 1000;
  const int32_t over = -CURLE_FILESIZE_EXCEEDED;
  struct Case {
    const char* name;
    std::string path;
    size_t limit;
    int32_t curl_code;
    size_t body_size;  // of the answer taken
  };
  // The limit is inclusive: 1000 bytes pass a limit of 1000 and 1001 fail. A limit of 0 still
  // allows an empty answer, but not a single byte. A failed case ends with status 0 and an empty
  // body, so no partial answer is kept.
  const Case cases[] = {
      {"announced, at the limit", "/bytes/1000", kLimit, 0, 1000},
      {"announced, one byte more", "/bytes/1001", kLimit, over, 0},
      {"unannounced, at the limit", "/served/answer?pad=1000&chunked=1", kLimit, 0, 1000},
      {"unannounced, one byte more", "/served/answer?pad=1001&chunked=1", kLimit, over, 0},
      {"unannounced, far more", "/served/answer?pad=3000000&chunked=1", kLimit, over, 0},
      {"endless", "/endless", kLimit, over, 0},
      {"no answer may be empty", "/empty", 0, 0, 0},
      {"no answer, one byte", "/bytes/1", 0, over, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto in_memory = MakeGet(server_.Url(c.path));
    in_memory->SetAnswerLimit(c.limit);
    const http_util::http_res& res = PerformNow(*in_memory);
    // A curl code of 0 here stands for a transfer that succeeded, which is reported as kHttpOk.
    EXPECT_EQ(res.error, c.curl_code == 0 ? http_util::kHttpOk : http_util::kHttpTransferFailed);
    EXPECT_EQ(res.curl_code, c.curl_code);
    EXPECT_EQ(res.http_code, c.curl_code == 0 ? 200 : 0);
    EXPECT_EQ(res.body.size(), c.body_size);

    const auto file = folder_ / "head.png";
    // "kept" is four bytes, the size expected afterwards for each case that fails.
    std::ofstream(file) << "kept";
    auto into_file = http_util::make_download(server_.Url(c.path), file.string(), Ignore);
    into_file->SetAnswerLimit(c.limit);
    EXPECT_EQ(PerformNow(*into_file).curl_code, c.curl_code);
    // The request is destroyed before the checks, so the listing also covers cleanup done at
    // destruction.
    into_file.reset();
    // A successful download holds the whole answer, while a failed one leaves the earlier four
    // bytes untouched.
    EXPECT_EQ(ReadFileBytes(file).size(), c.curl_code == 0 ? c.body_size : 4);
    EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"head.png"});  // no temporary file left
  }
}

TEST_F(HttpReqTest, SettingTheAbortFlagEndsARunningTransfer) {
  auto request = http_util::make_post_json(server_.Url("/silent"), "{}", Ignore);
  // The flag is set before Perform, and the default limits are used, so the abort is the only
  // thing that can end this transfer against a peer that never answers.
  std::atomic<bool> abort{true};
  request->Perform(transfer_limits{}, abort);
  EXPECT_EQ(request->res.error, http_util::kHttpTransferFailed);
  EXPECT_EQ(request->res.curl_code, -CURLE_ABORTED_BY_CALLBACK);
}

}  // namespace
