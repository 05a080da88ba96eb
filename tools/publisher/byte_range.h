#pragma once

#include <cstdint>
#include <string_view>

// The part of a file that a Range header asks for. One range is answered
// with 206; several ranges, another unit or a header that does not parse are
// answered with the whole file (200), as a server may; a range that starts
// past the end is 416.
namespace publisher {

enum class RangeAnswer { kWhole, kPart, kUnsatisfiable };

struct ByteRange {
  uint64_t first = 0;
  uint64_t length = 0;
};

RangeAnswer ResolveRange(std::string_view header, uint64_t size, ByteRange& range);

}  // namespace publisher
