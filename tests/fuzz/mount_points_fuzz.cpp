// The kernel's mount table (/proc/self/mountinfo) as the folder checks read
// it (the input is the table). Every mount point it gives is an absolute path
// without a NUL (the kernel writes nothing else; the callers hand the paths
// to the system as C strings), there are no more mounts than lines, and each
// mount written back as a table line of its own, escaped as the kernel
// escapes, reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_files.h"
#include "platform/mount_points.h"

namespace {

// Blanks, tabs, line feeds and backslashes as three octal digits, as the
// kernel writes them.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '\\';
      escaped += static_cast<char>('0' + (byte >> 6));
      escaped += static_cast<char>('0' + ((byte >> 3) & 7));
      escaped += static_cast<char>('0' + (byte & 7));
    } else {
      escaped += c;
    }
  }
  return escaped;
}

size_t LineCount(std::string_view text) {
  size_t lines = 0;
  for (size_t at = 0; at < text.size(); ++lines) {
    const size_t end = text.find('\n', at);
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  return lines;
}

void CheckReadsBack(const platform::MountPoint& mount) {
  // A field the kernel writes is never empty; an empty one would join its neighbours.
  if (mount.fs_type.empty() || mount.source.empty()) __builtin_trap();
  const std::string line = "36 35 98:0 / " + Escape(mount.path) + " rw,noatime master:1 - " + Escape(mount.fs_type) +
                           " " + Escape(mount.source) + " rw\n";
  const std::vector<platform::MountPoint> back = platform::ParseMountInfo(line);
  if (back.size() != 1 || back[0].path != mount.path || back[0].fs_type != mount.fs_type ||
      back[0].source != mount.source) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = FuzzBytes(data, size);
  const std::vector<platform::MountPoint> mounts = platform::ParseMountInfo(text);
  if (mounts.size() > LineCount(text)) __builtin_trap();
  for (const platform::MountPoint& mount : mounts) {
    if (mount.path.empty() || mount.path.front() != '/') __builtin_trap();
    if (mount.path.find('\0') != std::string::npos) __builtin_trap();
    CheckReadsBack(mount);
  }
  return 0;
}
