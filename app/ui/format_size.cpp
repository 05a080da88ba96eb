/*
 * Picks the largest unit among GB, MB and KB (powers of 1024) that the count reaches, formats it
 * with one decimal in a 32-unit buffer, and falls back to bytes, then to "0KB".
 */
#include "app/ui/format_size.h"

#include "framework/text/format.h"

namespace app {

namespace {
constexpr size_t kSizeTextUnits = 32;  // the text buffer, terminator included
constexpr double kKilo = 1024.0;
constexpr double kMega = kKilo * 1024.0;
constexpr double kGiga = kMega * 1024.0;
}  // namespace

std::string FormatSize(double bytes) {
  if (bytes >= kGiga) return framework::FormatBoundedUtf16(kSizeTextUnits, "%.1f GB", bytes / kGiga).text;
  if (bytes >= kMega) return framework::FormatBoundedUtf16(kSizeTextUnits, "%.1f MB", bytes / kMega).text;
  if (bytes >= kKilo) return framework::FormatBoundedUtf16(kSizeTextUnits, "%.1f KB", bytes / kKilo).text;
  // Exactly 1 byte, zero and negative counts all fall through to "0KB"; 1536 bytes reaches the KB
  // branch and gives "1.5 KB".
  if (bytes > 1) return framework::FormatBoundedUtf16(kSizeTextUnits, "%.1f B", bytes).text;
  return "0KB";
}

}  // namespace app
