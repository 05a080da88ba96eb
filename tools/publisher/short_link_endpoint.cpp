/*
 * Answers a short-link lookup with the configured long code for any well-formed request; the value
 * of the short code is never consulted.
 */
#include "tools/publisher/short_link_endpoint.h"

#include <json/value.h>

#include "tools/publisher/repository_answer.h"

namespace publisher {

ShortLinkAnswer AnswerShortLinkBody(std::string_view body, const std::string& long_code) {
  Json::Value request;
  if (!ParseStrictJson(body, request) || !request.isObject() || !request.isMember("code") ||
      !request["code"].isString()) {
    // The refusal uses error code 1 and, like the acceptance, ends in a newline.
    return {false, BuildErrorAnswer({1, "the request is not a JSON object with a \"code\" text"}) + "\n"};
  }
  Json::Value answer(Json::objectValue);
  answer["code"] = long_code;
  return {true, CompactJson(answer) + "\n"};
}

}  // namespace publisher
