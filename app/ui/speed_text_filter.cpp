#include "app/ui/speed_text_filter.h"

namespace app {

namespace {

// The value of the digits, stopping just above the limit: a long pasted run
// of digits must not overflow.
int32_t CappedValue(const std::string& digits) {
  int32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') continue;
    value = value * 10 + (c - '0');
    if (value > kMaxSpeedLimit) return kMaxSpeedLimit + 1;
  }
  return value;
}

}  // namespace

int32_t SpeedTextValue(const std::string& digits) {
  const int32_t value = CappedValue(digits);
  return value > kMaxSpeedLimit ? kMaxSpeedLimit : value;
}

bool FilterSpeedText(const std::string& text, std::string& out) {
  bool changed = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9' || (i == 0 && c == '0')) {
      changed = true;
      continue;
    }
    out.push_back(c);
  }
  if (!out.empty() && CappedValue(out) > kMaxSpeedLimit) {
    out = std::to_string(kMaxSpeedLimit);
    changed = true;
  }
  return changed;
}

}  // namespace app
