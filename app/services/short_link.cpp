/*
 * Builds the short-link lookup. The request address is a base endpoint, a fixed query and the
 * percent-encoded game id; the body is compact JSON carrying the short code; the answer's long
 * code is read back out. The build must define the fallback endpoint, and a non-empty environment
 * variable of the same name overrides it.
 */
#include "app/services/short_link.h"

#include <cstdlib>
#include <exception>

#include <json/reader.h>
#include <json/value.h>

#include "framework/reflection/json_text.h"

#ifndef ORBWELD_SHORT_LINK_URL
#error "the build sets ORBWELD_SHORT_LINK_URL"
#endif

namespace app {
namespace {

constexpr char kShortLinkUrlVariable[] = "ORBWELD_SHORT_LINK_URL";
constexpr char kQuery[] = "?sdk_version=2.0&source=1&game_id=";

// Letters, digits and - . _ ~ pass through as they are; every other byte is escaped, including
// each byte of a multi-byte character.
bool IsUnreserved(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string PercentEncode(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : text) {
    if (IsUnreserved(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // The high nibble comes first, then the low one: a space, 0x20, becomes %20.
      encoded += kDigits[c >> 4];
      encoded += kDigits[c & 0x0F];
    }
  }
  return encoded;
}

}  // namespace

std::string BuiltInShortLinkUrl() {
  const char* configured = std::getenv(kShortLinkUrlVariable);
  // An empty value counts as unset, so the build's address is used instead.
  if (configured != nullptr && configured[0] != '\0') return configured;
  return ORBWELD_SHORT_LINK_URL;
}

std::string ShortLinkRequestUrl(const std::string& base, const std::string& game_id_text) {
  return (base.empty() ? BuiltInShortLinkUrl() : base) + kQuery + PercentEncode(game_id_text);
}

std::string ShortLinkRequestBody(const std::string& short_code) {
  Json::Value body(Json::objectValue);
  body["code"] = short_code;
  return framework::write_compact_json(body);
}

std::string ShortLinkLongCode(int http_code, const std::string& body) {
  if (http_code != 200) return {};
  Json::Value root;
  try {
    Json::Reader reader(Json::Features::all());
    // A lenient reader that allows comments; a failed parse or a library exception both give an
    // empty code.
    if (!reader.parse(body, root, false)) return {};
  } catch (const std::exception&) {
    return {};
  }
  // An array, a scalar or an empty object has no code to give.
  if (!root.isObject() || root.empty()) return {};
  const Json::Value* code = root.find("code", "code" + 4);
  return code != nullptr && code->isString() ? code->asString() : std::string();
}

}  // namespace app
