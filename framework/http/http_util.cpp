#include "framework/http/http_util.h"

#include <regex>
#include <utility>

#include "framework/http/http_worker.h"

namespace korlan_vexa::http_util {

std::string referer_line(const std::string& url) {
  static const std::regex origin("^(http(s)?://[^\\s/]+)/.*", std::regex::ECMAScript);
  std::smatch match;
  try {
    if (!std::regex_search(url, match, origin) || match[1].length() == 0) return {};
  } catch (const std::regex_error&) {
    return {};  // a url too complex for the matcher gets no Referer line
  }
  return "Referer:" + match[1].str() + "/";
}

std::unique_ptr<http_req> make_post_json(const std::string& url, const std::string& body, http_callback on_done) {
  auto request = std::make_unique<http_req>();
  request->SetUrl(url);
  request->SetPostBody(body);
  request->WriteToMemory();
  std::string referer = referer_line(url);
  if (!referer.empty()) request->AddHeader(referer);
  request->AddHeader("Content-Type:application/json");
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

int32_t post_json(const std::string& url, const std::string& body, http_callback on_done) {
  return http_worker::Instance().Post(make_post_json(url, body, std::move(on_done)));
}

int32_t download(const std::string& url, const std::string& output_path, http_callback on_done) {
  if (url.empty()) return -1;
  return http_worker::Instance().Post(make_download(url, output_path, std::move(on_done)));
}

}  // namespace korlan_vexa::http_util
