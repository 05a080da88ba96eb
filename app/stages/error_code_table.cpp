/*
 * Fills a table from code to text out of a JSON file. The object under the given language maps
 * keys whose leading number is the error code to message texts. LeadingErrorCode reads that number
 * as strtoul would and accepts only values that fit in 32 bits.
 */
#include "app/stages/error_code_table.h"

#include <json/value.h>

#include "framework/reflection/json_text.h"

namespace app {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool LeadingErrorCode(std::string_view text, uint32_t& code) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // At least one digit must follow the blanks and the sign; any text after the digits is ignored.
  if (at == text.size() || text[at] < '0' || text[at] > '9') return false;
  uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    // The check runs on each digit, so the value never overflows; "4294967296" is refused.
    if (value > UINT32_MAX) return false;
  }
  // As strtoul does, a minus sign negates in the unsigned type.
  code = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
  // For "-5" the code becomes 2^32 - 5, which is 4294967291.
  return true;
}

void ReadErrorCodeTable(std::string_view file_bytes, const std::string& language,
                        std::map<uint32_t, std::string>& table) {
  try {
    const std::string text(file_bytes);
    Json::Value root;
    if (!framework::parse_json_text(text.c_str(), root) || !root.isObject() || !root.isMember(language)) return;
    const Json::Value& texts = root[language];
    if (!texts.isObject()) return;
    for (const std::string& name : texts.getMemberNames()) {
      uint32_t code = 0;
      // One key without a leading number ends the whole read and keeps the entries added so far.
      if (!LeadingErrorCode(name, code)) return;
      const Json::Value& message = texts[name];
      // Empty and non-text messages are skipped; when two keys give the same code, the text read
      // last wins.
      if (message.isString() && !message.asString().empty()) table[code] = message.asString();
    }
  } catch (...) {
    // A table the JSON library cannot take leaves the texts read so far.
  }
}

}  // namespace app
