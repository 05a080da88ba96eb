/*
 * Builds a GUID string from 16 bytes read with getrandom. Two bytes are marked for the version and
 * variant. Each byte is then written as two upper-case hex digits, with dashes before bytes 4, 6,
 * 8 and 10, giving 32 digits, 4 dashes and 2 braces.
 */
#include "platform/random_guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

bool FillRandom(uint8_t* bytes, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    // getrandom may return fewer bytes than asked, so the loop resumes at the first unfilled byte.
    const ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

std::optional<std::string> NewBracedGuid() {
  uint8_t bytes[16];
  if (!FillRandom(bytes, sizeof(bytes))) return std::nullopt;
  // A random (version 4, RFC 4122 variant) GUID, as the system generators make.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text = "{";
  for (size_t i = 0; i < sizeof(bytes); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  text += '}';
  return text;
}

}  // namespace platform
