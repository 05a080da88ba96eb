#include "kit/resources/zip_archive.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/ascii_case.h"

namespace kit {
namespace {

constexpr uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kEncryptedFlag = 0x0001;

// Little-endian fields of a byte range; reads past the end give 0 and clear ok.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  uint64_t Field(size_t offset, int width) {
    if (offset > bytes_.size() || bytes_.size() - offset < static_cast<size_t>(width)) {
      ok_ = false;
      return 0;
    }
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
      value = (value << 8) | static_cast<unsigned char>(bytes_[offset + i]);
    }
    return value;
  }
  uint16_t U16(size_t offset) { return static_cast<uint16_t>(Field(offset, 2)); }
  uint32_t U32(size_t offset) { return static_cast<uint32_t>(Field(offset, 4)); }
  uint64_t U64(size_t offset) { return Field(offset, 8); }

 private:
  std::string_view bytes_;
  bool ok_ = true;
};

// A skin member is never near this; a larger claimed size is a damaged or
// hostile archive and must not decide how much memory is taken.
constexpr uint64_t kLargestMember = 256ull << 20;
// Deflate cannot expand its input more than about 1032 times; a member that
// claims more than that (with room for a tiny stream's fixed overhead) lies
// about its size, and its claim must not be allocated.
constexpr uint64_t kDeflateLargestRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;

bool Inflate(std::string_view in, uint64_t size, std::string& out) {
  if (size > kLargestMember || size > in.size() * kDeflateLargestRatio + kDeflateSlack) {
    return false;
  }
  out.resize(size);
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool complete = result == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  return complete;
}

}  // namespace

std::optional<std::string> ResourceKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name) {
    c = c == '\\' ? '/' : platform::ToAsciiLower(c);
    if (c == '/' && (key.empty() || key.back() == '/')) {
      continue;  // leading or doubled separators
    }
    key.push_back(c);
  }
  std::string cleaned;
  std::stringstream parts(key);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      return std::nullopt;
    }
    if (!cleaned.empty()) {
      cleaned.push_back('/');
    }
    cleaned += part;
  }
  if (cleaned.empty()) {
    return std::nullopt;
  }
  return cleaned;
}

std::optional<ZipArchive> ZipArchive::Open(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return FromBytes(std::move(bytes));
}

std::optional<ZipArchive> ZipArchive::FromBytes(std::string bytes) {
  ZipArchive archive;
  archive.bytes_ = std::move(bytes);
  if (!archive.Index()) {
    return std::nullopt;
  }
  return archive;
}

bool ZipArchive::Index() {
  Reader in(bytes_);
  constexpr size_t kEndRecordSize = 22;
  if (bytes_.size() < kEndRecordSize) {
    return false;
  }
  // The end record sits behind an optional comment of at most 65535 bytes.
  size_t end = std::string::npos;
  const size_t lowest = bytes_.size() > kEndRecordSize + 65535 ? bytes_.size() - kEndRecordSize - 65535 : 0;
  for (size_t at = bytes_.size() - kEndRecordSize + 1; at-- > lowest;) {
    if (in.U32(at) == kEndOfDirectorySignature) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) {
    return false;
  }
  uint64_t count = in.U16(end + 10);
  uint64_t directory_offset = in.U32(end + 16);
  if (end >= 20 && in.U32(end - 20) == kZip64LocatorSignature) {
    const uint64_t zip64_end = in.U64(end - 20 + 8);
    if (in.U32(zip64_end) == kZip64EndSignature) {
      count = in.U64(zip64_end + 32);
      directory_offset = in.U64(zip64_end + 48);
    }
  }
  size_t at = directory_offset;
  for (uint64_t i = 0; i < count; ++i) {
    if (in.U32(at) != kDirectoryEntrySignature) {
      return false;
    }
    Entry entry;
    entry.flags = in.U16(at + 8);
    entry.method = in.U16(at + 10);
    entry.compressed_size = in.U32(at + 20);
    entry.size = in.U32(at + 24);
    const uint16_t name_length = in.U16(at + 28);
    const uint16_t extra_length = in.U16(at + 30);
    const uint16_t comment_length = in.U16(at + 32);
    entry.local_header_offset = in.U32(at + 42);
    if (!in.ok() || at + 46 + name_length > bytes_.size()) {
      return false;
    }
    const std::string name = bytes_.substr(at + 46, name_length);
    // Sizes and offset that do not fit 32 bits continue in the zip64 extra
    // field, in this order and only those that overflowed.
    size_t extra = at + 46 + name_length;
    const size_t extra_end = extra + extra_length;
    while (extra + 4 <= extra_end) {
      const uint16_t id = in.U16(extra);
      const uint16_t length = in.U16(extra + 2);
      if (id == kZip64ExtraId) {
        // Each field must lie inside this block; one that does not stays
        // unresolved and the member is refused when it is read.
        size_t field = extra + 4;
        const size_t block_end = field + length;
        auto next = [&](uint64_t& value) {
          if (value != 0xFFFFFFFF || field + 8 > block_end) return;
          value = in.U64(field);
          field += 8;
        };
        next(entry.size);
        next(entry.compressed_size);
        next(entry.local_header_offset);
      }
      extra += 4 + length;
    }
    if (!in.ok()) {
      return false;
    }
    if (auto key = ResourceKey(name); key && name.back() != '/') {
      entries_.emplace(*key, entry);  // the first of equal keys wins
    }
    at = extra_end + comment_length;
  }
  return true;
}

bool ZipArchive::Contains(std::string_view key) const {
  return entries_.find(std::string(key)) != entries_.end();
}

std::optional<std::string> ZipArchive::Read(std::string_view key) const {
  const auto found = entries_.find(std::string(key));
  if (found == entries_.end()) {
    return std::nullopt;
  }
  const Entry& entry = found->second;
  if (entry.flags & kEncryptedFlag) {
    return std::nullopt;
  }
  Reader in(bytes_);
  const uint64_t header = entry.local_header_offset;
  if (in.U32(header) != kLocalHeaderSignature) {
    return std::nullopt;
  }
  const uint64_t data = header + 30 + in.U16(header + 26) + in.U16(header + 28);
  if (!in.ok() || data > bytes_.size() || bytes_.size() - data < entry.compressed_size) {
    return std::nullopt;
  }
  const std::string_view packed(bytes_.data() + data, entry.compressed_size);
  std::string contents;
  if (entry.method == 0) {
    if (entry.compressed_size != entry.size) {
      return std::nullopt;
    }
    contents.assign(packed);
  } else if (entry.method == 8) {
    if (!Inflate(packed, entry.size, contents)) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return contents;
}

}  // namespace kit
