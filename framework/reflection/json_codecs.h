#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

namespace framework {

// Conversions between one JSON member and one field of a reflective type.
//
// Readers accept a value of any kind and never fail: peers send integers as
// numbers or as numeric strings, and a member of the wrong kind (or a missing
// one, which reads as null) turns into the field's neutral value. The library's
// own conversions assert on values of the wrong kind, so each reader looks at
// the kind itself.

// 32-bit signed field. A string is read like atoi (leading white space and a
// sign, then digits); an integer stored in 32 bits gives its value (an unsigned
// one above 2147483647 wraps to negative); a real is truncated toward zero;
// true is 1. Anything out of the 32-bit range, null, arrays and objects give 0.
void json_get_int(const Json::Value& member, int32_t& field);
void json_put_int(Json::Value& member, int32_t field);

// 64-bit unsigned field. A string is read like strtoull in base 10 (a minus
// sign negates modulo 2^64, a value beyond the range gives the largest value);
// a signed integer is taken as its two's complement bits, an unsigned one as it
// is; a real is truncated and saturates at the ends of the 64-bit range; true
// is 1; null, arrays and objects give 0. Written as an unsigned 64-bit number.
void json_get_int64(const Json::Value& member, uint64_t& field);
void json_put_int64(Json::Value& member, uint64_t field);

// Narrow (UTF-8) text field. A string gives its text; any other kind gives the
// decimal text of what json_get_int reads from it (so a missing member is "0").
void json_get_string(const Json::Value& member, std::string& field);
void json_put_string(Json::Value& member, const std::string& field);

}  // namespace framework
