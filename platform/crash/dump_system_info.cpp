/*
 * Gathers processor and kernel facts ahead of time into one static record, then writes the dump's
 * system-information stream from that record alone. PrepareSystemInfo must run before a crash.
 * WriteSystemInfoStream reads only g_system and writes the version text first, then the fixed
 * 56-byte stream that points to it.
 */
#include "platform/crash/dump_system_info.h"

#include <cpuid.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/crash/minidump_format.h"
#include "platform/crash/signal_safe_text.h"

namespace platform {
namespace {

namespace md = minidump;

struct PreparedSystemInfo {
  uint16_t processor_level = 0;
  uint16_t processor_revision = 0;
  uint8_t processor_count = 0;
  uint32_t major_version = 0;
  uint32_t minor_version = 0;
  uint32_t build_number = 0;
  uint32_t vendor_id[3] = {};
  uint32_t version_information = 0;
  uint32_t feature_information = 0;
  uint32_t extended_features = 0;
  // The system's version text as UTF-16LE (without a terminator).
  uint8_t version_text[512] = {};
  uint32_t version_text_bytes = 0;
};

PreparedSystemInfo g_system;

// Reads one run of decimal digits, steps over a single following dot, and advances the caller's
// pointer; three calls on "5.15.0-91" give 5, 15 and 0, stopping at the dash.
uint32_t ParseVersionPart(const char*& text) {
  uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<uint32_t>(*text++ - '0');
  if (*text == '.') ++text;
  return value;
}

void PrepareProcessorInfo() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    // cpuid leaf 0 returns the vendor string in EBX, EDX, ECX, in that order.
    g_system.vendor_id[0] = b;
    g_system.vendor_id[1] = d;
    g_system.vendor_id[2] = c;
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    g_system.version_information = a;
    g_system.feature_information = d;
    uint32_t family = (a >> 8) & 0xF;
    uint32_t model = (a >> 4) & 0xF;
    // Family 0xF adds the extended family, and families 6 and 0xF or above take the extended model
    // as the high nibble; a = 0x000906EA gives family 6, model 0xE + 0x90 = 0x9E, stepping 0xA, so
    // the revision is 0x9E0A.
    if (family == 0xF) family += (a >> 20) & 0xFF;
    if (family == 0x6 || family >= 0xF) model += ((a >> 16) & 0xF) << 4;
    g_system.processor_level = static_cast<uint16_t>(family);
    g_system.processor_revision = static_cast<uint16_t>((model << 8) | (a & 0xF));
  }
  if (__get_cpuid(0x80000001, &a, &b, &c, &d)) g_system.extended_features = b;
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // Clamped to 1..255 because the field holds one byte.
  g_system.processor_count = static_cast<uint8_t>(processors < 1 ? 1 : (processors > 255 ? 255 : processors));
}

void PrepareSystemVersion() {
  struct utsname name = {};
  if (uname(&name) != 0) return;
  const char* release = name.release;
  g_system.major_version = ParseVersionPart(release);
  g_system.minor_version = ParseVersionPart(release);
  g_system.build_number = ParseVersionPart(release);
  // The buffer has room for the four uname fields plus three spaces and a terminator.
  char text[sizeof(name.sysname) + sizeof(name.release) + sizeof(name.version) + sizeof(name.machine) + 4] = {};
  AppendText(text, sizeof(text), name.sysname);
  AppendText(text, sizeof(text), " ");
  AppendText(text, sizeof(text), name.release);
  AppendText(text, sizeof(text), " ");
  AppendText(text, sizeof(text), name.version);
  AppendText(text, sizeof(text), " ");
  AppendText(text, sizeof(text), name.machine);
  g_system.version_text_bytes = static_cast<uint32_t>(
      Utf8ToUtf16Le(text, TextLength(text), g_system.version_text, sizeof(g_system.version_text)));
}

}  // namespace

void PrepareSystemInfo() {
  g_system = PreparedSystemInfo();
  PrepareProcessorInfo();
  PrepareSystemVersion();
}

uint32_t WriteSystemInfoStream(DumpFile& file) {
  // The version text: length, UTF-16LE text, terminator.
  uint8_t length_bytes[4];
  Record length(length_bytes, sizeof(length_bytes));
  length.U32(0, g_system.version_text_bytes);
  // One allocation holds the 4-byte length, the text and a 2-byte zero terminator; the length
  // counts only the text bytes.
  uint32_t text_rva = file.Allocate(4 + g_system.version_text_bytes + 2, 4);
  file.Write(text_rva, length_bytes, 4);
  file.Write(text_rva + 4, g_system.version_text, g_system.version_text_bytes);
  const uint8_t terminator[2] = {0, 0};
  file.Write(text_rva + 4 + g_system.version_text_bytes, terminator, 2);

  uint8_t buffer[md::kSystemInfoSize];
  Record system(buffer, sizeof(buffer));
  system.U16(0, md::kArchitectureAmd64);
  system.U16(2, g_system.processor_level);
  system.U16(4, g_system.processor_revision);
  system.U8(6, g_system.processor_count);
  system.U32(8, g_system.major_version);
  system.U32(12, g_system.minor_version);
  system.U32(16, g_system.build_number);
  system.U32(20, md::kPlatformLinux);
  // The stream stores the text's offset, which is why the text is allocated before the stream.
  system.U32(24, text_rva);
  for (int i = 0; i < 3; ++i) system.U32(32 + 4 * i, g_system.vendor_id[i]);
  system.U32(44, g_system.version_information);
  system.U32(48, g_system.feature_information);
  system.U32(52, g_system.extended_features);
  return file.Append(buffer, sizeof(buffer), 8);
}

}  // namespace platform
