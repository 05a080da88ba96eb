#pragma once

#include <string>
#include <string_view>

// The short-link service: the downloader posts {"code": <short code>} and
// reads the long code behind it from the answer's "code".
namespace publisher {

// Where the lookup is asked on this publisher; the downloader appends its
// query ("?sdk_version=2.0&source=1&game_id=...").
constexpr const char* kShortLinkPath = "/api/v1/trevane.platform.game.MarlowProxy/Short2Long";

// {"code": long_code} for a body that is a JSON object with a "code" text;
// otherwise not accepted, with {"result":{"error_code":1,...}}.
struct ShortLinkAnswer {
  bool accepted = false;
  std::string body;
};
ShortLinkAnswer AnswerShortLinkBody(std::string_view body, const std::string& long_code);

}  // namespace publisher
