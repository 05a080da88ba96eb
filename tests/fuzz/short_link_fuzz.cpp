// The short-link service's answer (the input is its body). No status but 200
// yields a long code; with 200, no exception leaves the reader, and the long
// code reaches the "intl_ua" report intact: the report's compact JSON is one
// line that reads back as an object whose "long_code" is the long code (a
// text that is not UTF-8 leaves the writer as replacement characters, so for
// it only a text is asked).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.h>

#include "app/services/short_link.h"
#include "framework/reflection/json_text.h"
#include "fuzz_files.h"
#include "platform/utf8_text.h"

namespace {

void CheckReport(const std::string& long_code) {
  Json::Value ext(Json::objectValue);
  ext["long_code"] = long_code;
  ext["short_code"] = "1234";
  const std::string text = framework::write_compact_json(ext);
  if (text.empty() || text.find('\n') != text.size() - 1) __builtin_trap();
  Json::Value back;
  if (!framework::parse_json_text(text.c_str(), back) || !back.isObject()) __builtin_trap();
  const Json::Value& read = back["long_code"];
  if (!read.isString()) __builtin_trap();
  if (platform::IsUtf8(long_code) && read.asString() != long_code) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(FuzzBytes(data, size));
  for (const int status : {0, 204, 404, 500}) {
    if (!app::ShortLinkLongCode(status, body).empty()) __builtin_trap();
  }
  CheckReport(app::ShortLinkLongCode(200, body));
  return 0;
}
