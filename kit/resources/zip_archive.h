#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kit {

// Read-only view of a zip archive held in memory: the central directory is
// indexed once, members are inflated on demand. Only what the build's own
// archive writer produces is understood: stored and deflated members, with
// or without zip64 size fields. Encrypted members are refused.
class ZipArchive {
 public:
  // Reads and indexes the archive at `path`; nothing when it cannot be read
  // or is not a zip archive.
  static std::optional<ZipArchive> Open(const std::string& path);
  static std::optional<ZipArchive> FromBytes(std::string bytes);

  // The member's contents; `key` is a name made by ResourceKey.
  std::optional<std::string> Read(std::string_view key) const;
  bool Contains(std::string_view key) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint16_t method = 0;
    uint16_t flags = 0;
    uint64_t compressed_size = 0;
    uint64_t size = 0;
    uint64_t local_header_offset = 0;
  };

  bool Index();

  std::string bytes_;
  std::unordered_map<std::string, Entry> entries_;
};

// The lookup key of a resource name: ASCII letters lower-cased, backslashes
// turned into slashes, leading "./" and slashes dropped. Nothing when the
// name leaves the resource root ("..") or is empty.
std::optional<std::string> ResourceKey(std::string_view name);

}  // namespace kit
