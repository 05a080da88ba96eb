/*
 * Builds JSON POST and download requests, gives each an answer limit and optionally an owner, and
 * submits them to the process's HTTP runner. The make_ functions only configure an http_req
 * through its setters. post_json and download then add the limit and owner and hand the request to
 * http_worker::Instance(), which creates the runner on first use. PostJsonFromAnyThread only looks
 * the runner up and drops the request when none exists. referer_line derives the Referer header
 * used by the JSON posts.
 */
#include "framework/http/http_util.h"

#include <string_view>
#include <utility>

#include "framework/http/http_worker.h"
#include "framework/log/logger.h"

namespace korlan_vexa::http_util {

namespace {

// White space as the pattern's "\s" sees it in a byte string.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// The same match as "^(http(s)?://[^\s/]+)/.*" (ECMAScript), without the
// library's regular-expression engine: it recurses once per character of the
// url and so overflows the stack on a long one.
std::string referer_line(const std::string& url) {
  std::string_view text(url);
  size_t scheme = 0;
  if (text.starts_with("http://")) {
    scheme = 7;
  } else if (text.starts_with("https://")) {
    scheme = 8;
  } else {
    return {};
  }
  size_t host_end = scheme;
  while (host_end < text.size() && text[host_end] != '/' && !IsSpace(text[host_end])) ++host_end;
  if (host_end == scheme || host_end == text.size() || text[host_end] != '/') return {};
  return "Referer:" + url.substr(0, host_end) + "/";
}

std::unique_ptr<http_req> MakeDetachedPostJson(const std::string& url, const std::string& body) {
  auto request = std::make_unique<http_req>();
  request->SetUrl(url);
  request->SetPostBody(body);
  request->WriteToMemory();
  std::string referer = referer_line(url);
  // Header lines go out in the order added, so the Referer precedes the content type; a url
  // without a host slash gets only the content type.
  if (!referer.empty()) request->AddHeader(referer);
  request->AddHeader("Content-Type:application/json");
  return request;
}

// The callable is set after building, so the detached builder stays usable for PostFromAnyThread,
// which refuses requests that carry one.
std::unique_ptr<http_req> make_post_json(const std::string& url, const std::string& body, http_callback on_done) {
  std::unique_ptr<http_req> request = MakeDetachedPostJson(url, body);
  request->SetCallback(std::move(on_done));
  return request;
}

std::unique_ptr<http_req> make_download(const std::string& url, const std::string& output_path,
                                        http_callback on_done) {
  auto request = std::make_unique<http_req>();
  request->SetUrl(url);
  request->WriteToMemory();
  request->SetCallback(std::move(on_done));
  request->WriteToFile(output_path);
  return request;
}

int32_t post_json(const std::string& url, const std::string& body, size_t max_answer_bytes, http_callback on_done) {
  std::unique_ptr<http_req> request = make_post_json(url, body, std::move(on_done));
  // The make_ functions leave the size unlimited, so the limit is applied here, before submission.
  request->SetAnswerLimit(max_answer_bytes);
  return http_worker::Instance().Post(std::move(request));
}

int32_t PostJsonFromAnyThread(const std::string& url, const std::string& body, size_t max_answer_bytes) {
  // ExistingInstance, not Instance: a thread other than the UI thread must never be the one that
  // creates the runner.
  http_worker* runner = http_worker::ExistingInstance();
  if (!runner) {
    framework::Logger::Default().LogE("[http_util::PostJsonFromAnyThread]no HTTP runner was started, %s not sent", url);
    return 0;
  }
  std::unique_ptr<http_req> request = MakeDetachedPostJson(url, body);
  request->SetAnswerLimit(max_answer_bytes);
  return runner->PostFromAnyThread(std::move(request));
}

int32_t download(const std::string& url, const std::string& output_path, size_t max_answer_bytes,
                 http_callback on_done) {
  // -1 keeps an empty url apart from a refusal (0); no request is built.
  if (url.empty()) return -1;
  std::unique_ptr<http_req> request = make_download(url, output_path, std::move(on_done));
  request->SetAnswerLimit(max_answer_bytes);
  return http_worker::Instance().Post(std::move(request));
}

int32_t post_json(const std::string& url, const std::string& body, size_t max_answer_bytes, http_callback on_done,
                  const framework::LifetimeToken& owner) {
  std::unique_ptr<http_req> request = make_post_json(url, body, std::move(on_done));
  request->SetAnswerLimit(max_answer_bytes);
  // Bound before Post, so the owner check at completion already applies to this request.
  request->BindToOwner(owner);
  return http_worker::Instance().Post(std::move(request));
}

int32_t download(const std::string& url, const std::string& output_path, size_t max_answer_bytes, http_callback on_done,
                 const framework::LifetimeToken& owner) {
  if (url.empty()) return -1;
  std::unique_ptr<http_req> request = make_download(url, output_path, std::move(on_done));
  request->SetAnswerLimit(max_answer_bytes);
  request->BindToOwner(owner);
  return http_worker::Instance().Post(std::move(request));
}

}  // namespace korlan_vexa::http_util
