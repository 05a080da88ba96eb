/*
 * Bounds copies and appends of UTF-8 texts by their UTF-16 length, so that each result fits a
 * buffer of kFixedBufferUnits units together with its terminator.
 */
#include "framework/text/fixed_buffers.h"

#include "framework/text/text_units.h"

namespace framework {

namespace {

constexpr size_t kMaxUnits = kFixedBufferUnits - 1;

}  // namespace

bool SafeWcsCopy(std::string& destination, const char* source) {
  if (source == nullptr || CountUtf16Units(source) > kMaxUnits) return false;
  destination = source;
  return true;
}

bool SafeWcsCopyN(std::string& destination, const char* source, size_t count) {
  if (source == nullptr || count == 0 || count > kMaxUnits) return false;
  destination = CutToUtf16Units(source, count);
  return true;
}

bool SafeWcsCat(std::string& destination, const char* source) {
  if (source == nullptr) return false;
  // Both texts are counted in UTF-16 units, so a destination of 200 units takes at most a 59-unit
  // source.
  if (CountUtf16Units(destination) + CountUtf16Units(source) > kMaxUnits) return false;
  destination += source;
  return true;
}

}  // namespace framework
