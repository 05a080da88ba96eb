/*
 * Checks publisher::ResolveRange, which reads a Range header against a file size and answers with
 * the whole file, one part (first byte and length), or unsatisfiable.
 */
#include "tools/publisher/byte_range.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using publisher::ByteRange;
using publisher::RangeAnswer;
using publisher::ResolveRange;

// first and length are only compared when the answer is kPart.
struct RangeCase {
  std::string header;
  uint64_t size;
  RangeAnswer answer;
  uint64_t first;   // for kPart
  uint64_t length;  // for kPart
};

TEST(ByteRange, AnswersOneRangeAndServesTheWholeFileForWhatItDoesNotTake) {
  // For size 100, "bytes=-5" is the last five bytes: first 100 - 5 = 95, length 5, and
  // "bytes=90-500" is cut to 90..99, length 10. A start at or past the size is unsatisfiable,
  // while a malformed header, a reversed range, several ranges or a number too big for 64 bits
  // falls back to the whole file. 18446744073709551615 still fits in 64 bits, so it counts as a
  // start past the end.
  const RangeCase cases[] = {
      {"", 100, RangeAnswer::kWhole, 0, 0},
      {"bytes=0-9", 100, RangeAnswer::kPart, 0, 10},
      {"bytes=10-", 100, RangeAnswer::kPart, 10, 90},
      {"bytes=99-", 100, RangeAnswer::kPart, 99, 1},
      {"bytes=90-500", 100, RangeAnswer::kPart, 90, 10},  // the end is clipped
      {"bytes=-5", 100, RangeAnswer::kPart, 95, 5},
      {"bytes=-500", 100, RangeAnswer::kPart, 0, 100},
      {"bytes=100-", 100, RangeAnswer::kUnsatisfiable, 0, 0},  // a resume of a complete file
      {"bytes=100-200", 100, RangeAnswer::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeAnswer::kUnsatisfiable, 0, 0},
      {"bytes=-0", 100, RangeAnswer::kUnsatisfiable, 0, 0},
      {"bytes=-5", 0, RangeAnswer::kUnsatisfiable, 0, 0},
      {"bytes=5-3", 100, RangeAnswer::kWhole, 0, 0},
      {"bytes=0-1,5-6", 100, RangeAnswer::kWhole, 0, 0},
      {"items=0-9", 100, RangeAnswer::kWhole, 0, 0},
      {"bytes=abc-", 100, RangeAnswer::kWhole, 0, 0},
      {"bytes=1-x", 100, RangeAnswer::kWhole, 0, 0},
      {"bytes=-", 100, RangeAnswer::kWhole, 0, 0},
      {"bytes=99999999999999999999-", 100, RangeAnswer::kWhole, 0, 0},  // beyond 64 bits
      {"bytes=18446744073709551615-", 100, RangeAnswer::kUnsatisfiable, 0, 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.header + " of " + std::to_string(c.size));
    ByteRange range;
    ASSERT_EQ(ResolveRange(c.header, c.size, range), c.answer);
    if (c.answer == RangeAnswer::kPart) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.length, c.length);
    }
  }
}

}  // namespace
