#include "framework/reflection/json_codecs.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace framework {

namespace {

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi's reading without its undefined behaviour: a number that does not fit
// gives 0, like any other integer beyond the field's range.
int32_t ReadLeadingDecimal(const std::string& text) {
  size_t position = 0;
  while (position < text.size() && IsCSpace(text[position])) {
    ++position;
  }
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  int64_t magnitude = 0;
  for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
    magnitude = magnitude * 10 + (text[position] - '0');
    if (magnitude > kInt32Max + 1) {
      return 0;
    }
  }
  const int64_t value = negative ? -magnitude : magnitude;
  return value > kInt32Max ? 0 : static_cast<int32_t>(value);
}

// The reader keeps an integer in 32 bits when it fits the signed range, or as
// an unsigned value when it only fits the unsigned one; larger integers are
// 64-bit values, which a 32-bit field does not take.
bool HoldsInt32Bits(const Json::Value& member, uint32_t& bits) {
  if (member.type() == Json::intValue) {
    const int64_t value = member.asLargestInt();
    if (value < kInt32Min || value > kInt32Max) {
      return false;
    }
    bits = static_cast<uint32_t>(value);
    return true;
  }
  if (member.type() == Json::uintValue) {
    const uint64_t value = member.asLargestUInt();
    if (value > std::numeric_limits<uint32_t>::max()) {
      return false;
    }
    bits = static_cast<uint32_t>(value);
    return true;
  }
  return false;
}

int32_t RealToInt32(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  const double truncated = std::trunc(value);
  if (truncated < static_cast<double>(kInt32Min) || truncated > static_cast<double>(kInt32Max)) {
    return 0;
  }
  return static_cast<int32_t>(truncated);
}

uint64_t RealToUint64(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  const double truncated = std::trunc(value);
  constexpr double kTwoTo64 = 18446744073709551616.0;
  constexpr double kMinusTwoTo63 = -9223372036854775808.0;
  if (truncated >= kTwoTo64) {
    return std::numeric_limits<uint64_t>::max();
  }
  if (truncated >= 0) {
    return static_cast<uint64_t>(truncated);
  }
  // A negative real wraps like a negative integer does; below the signed
  // range it stays at the signed minimum.
  if (truncated < kMinusTwoTo63) {
    return static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
  }
  return static_cast<uint64_t>(static_cast<int64_t>(truncated));
}

int32_t NonStringToInt32(const Json::Value& member) {
  switch (member.type()) {
    case Json::intValue:
    case Json::uintValue: {
      uint32_t bits = 0;
      return HoldsInt32Bits(member, bits) ? static_cast<int32_t>(bits) : 0;
    }
    case Json::realValue:
      return RealToInt32(member.asDouble());
    case Json::booleanValue:
      return member.asBool() ? 1 : 0;
    default:
      return 0;
  }
}

uint64_t ReadUnsignedDecimal(const std::string& text) {
  // strtoull is fully defined for every input: overflow gives the largest
  // value, a minus sign negates modulo 2^64, no digit gives 0.
  return std::strtoull(text.c_str(), nullptr, 10);
}

}  // namespace

void json_get_int(const Json::Value& member, int32_t& field) {
  field = member.isString() ? ReadLeadingDecimal(member.asString()) : NonStringToInt32(member);
}

void json_put_int(Json::Value& member, int32_t field) {
  member = Json::Value(static_cast<Json::Int>(field));
}

void json_get_int64(const Json::Value& member, uint64_t& field) {
  switch (member.type()) {
    case Json::stringValue:
      field = ReadUnsignedDecimal(member.asString());
      break;
    case Json::intValue:
      field = static_cast<uint64_t>(member.asLargestInt());
      break;
    case Json::uintValue:
      field = member.asLargestUInt();
      break;
    case Json::realValue:
      field = RealToUint64(member.asDouble());
      break;
    case Json::booleanValue:
      field = member.asBool() ? 1 : 0;
      break;
    default:
      field = 0;
      break;
  }
}

void json_put_int64(Json::Value& member, uint64_t field) {
  member = Json::Value(static_cast<Json::UInt64>(field));
}

void json_get_string(const Json::Value& member, std::string& field) {
  field = member.isString() ? member.asString() : std::to_string(NonStringToInt32(member));
}

void json_put_string(Json::Value& member, const std::string& field) {
  member = Json::Value(field);
}

}  // namespace framework
