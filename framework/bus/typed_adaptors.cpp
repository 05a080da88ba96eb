/*
 * Reads the sequence number from a text request, accepting any JSON number and mapping it onto 32
 * bits.
 */
#include "framework/bus/typed_adaptors.h"

#include <cmath>
#include <limits>

#include <json/value.h>

#include "framework/reflection/json_text.h"

namespace framework {

namespace {

// The unsigned 32-bit reading of a number: integers beyond 32 bits and reals
// outside the 32-bit range read as 0.
uint32_t ReadUnsigned32(const Json::Value& number) {
  constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHighest = std::numeric_limits<uint32_t>::max();
  if (number.type() == Json::intValue) {
    const int64_t value = number.asLargestInt();
    // Negative values down to INT32_MIN wrap: -1 gives 4294967295, which read_sequence_number
    // casts back to -1.
    return value >= kLowest && value <= kHighest ? static_cast<uint32_t>(value) : 0;
  }
  if (number.type() == Json::uintValue) {
    const uint64_t value = number.asLargestUInt();
    return value <= static_cast<uint64_t>(kHighest) ? static_cast<uint32_t>(value) : 0;
  }
  // Reals are truncated toward zero first: 3.9 gives 3, and -2.5 gives -2, which becomes
  // 4294967294.
  const double truncated = std::trunc(number.asDouble());
  if (std::isnan(truncated) || truncated < static_cast<double>(kLowest) ||
      truncated > static_cast<double>(kHighest)) {
    return 0;
  }
  return static_cast<uint32_t>(static_cast<int64_t>(truncated));
}

}  // namespace

bool read_sequence_number(const char* request_json, int32_t& seq_num) {
  Json::Value root;
  if (!parse_json_text(request_json, root) || !root.isObject()) {
    return false;
  }
  const Json::Value& member = root["seq_num_"];
  // A missing member reads as null, which is not numeric, so seq_num is left unchanged.
  if (!member.isNumeric()) {
    return false;
  }
  seq_num = static_cast<int32_t>(ReadUnsigned32(member));
  return true;
}

}  // namespace framework
