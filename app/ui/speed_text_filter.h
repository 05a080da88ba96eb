#pragma once

#include <cstdint>
#include <string>

namespace app {

// The largest limit the speed dialog takes, in KB/s.
constexpr int32_t kMaxSpeedLimit = 10240;

// One pass of the speed edit's filter: drops every character but the digits
// and a 0 at the very front, and caps the value at kMaxSpeedLimit. `out`
// receives the result; true when anything was dropped or capped. A leading
// run of zeros loses one per pass, so callers run it until it reports no
// change.
bool FilterSpeedText(const std::string& text, std::string& out);

// The decimal value of a digit text, saturated at kMaxSpeedLimit, so that a
// long pasted run of digits never overflows; 0 for an empty text.
int32_t SpeedTextValue(const std::string& digits);

}  // namespace app
