#include "engine/transfer_pace.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using engine::SteadyClock;
using engine::TransferPace;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr double kFloor = TransferPace::kFloorBytesPerSecond;

// Bytes that come `bytes` at a time every `every` over `span`, the transfer
// held (for the limit, a pause or a full pool) in between when `held`.
struct Feed {
  const char* name;
  uint64_t bytes;
  milliseconds every;
  bool held;
  bool too_slow;  // after 60 s of the window
  bool counted;   // the bytes counted (the quota met) at some point
};

// 60 s window, 64 bytes a second: the drip of one byte every 3 s, and one
// every 0.9 s, fail; a steady 100 bytes a second and a burst of the quota
// pass; pieces far apart while the transfer is held in between pass too.
TEST(TransferPace, FailsATransferUnderTheFloorOverItsWindowNotCountingHeldTime) {
  const Feed feeds[] = {
      {"one byte every 3 s", 1, milliseconds(3000), false, true, false},
      {"one byte every 0.9 s", 1, milliseconds(900), false, true, false},
      {"100 bytes every second", 100, milliseconds(1000), false, false, true},
      {"the quota at once, then nothing", 3840, milliseconds(60000), false, false, true},
      {"1 KB every 30 s, held in between", 1024, milliseconds(30000), true, false, false},
  };
  for (const Feed& feed : feeds) {
    SCOPED_TRACE(feed.name);
    const SteadyClock::time_point t0 = SteadyClock::now();
    TransferPace pace(seconds(60), t0);
    bool counted = false;
    const milliseconds step(100);
    milliseconds since_bytes(0);
    for (milliseconds at(0); at <= seconds(60) + step && !pace.TooSlow(); at += step) {
      since_bytes += step;
      // The piece came just now; before it the transfer waited, held or not.
      const bool piece = since_bytes >= feed.every || (feed.every >= seconds(60) && at == step);
      pace.Advance(t0 + at, feed.held && !piece, kFloor);
      if (piece) {
        since_bytes = milliseconds(0);
        counted = pace.Received(feed.bytes, t0 + at) || counted;
      }
    }
    EXPECT_EQ(pace.TooSlow(), feed.too_slow);
    EXPECT_EQ(counted, feed.counted);
    if (feed.too_slow) {
      EXPECT_NE(pace.TooSlowReason().find("(under 64 bytes a second)"), std::string::npos);
    }
  }
}

// Bytes not counted yet count when the transfer ends if they kept the pace
// so far: a fast cut, but not a drip cut before its window ended.
TEST(TransferPace, BytesOfATransferThatEndsCountWhenTheyKeptThePace) {
  const SteadyClock::time_point t0 = SteadyClock::now();
  TransferPace fast(seconds(60), t0);
  fast.Advance(t0 + milliseconds(20), false, kFloor);
  EXPECT_FALSE(fast.Received(1000, t0 + milliseconds(20)));
  EXPECT_TRUE(fast.KeptPace());
  EXPECT_EQ(fast.last_bytes_at(), t0 + milliseconds(20));

  TransferPace drip(seconds(60), t0);
  drip.Advance(t0 + seconds(20), false, kFloor);
  drip.Received(7, t0 + seconds(20));
  EXPECT_FALSE(drip.KeptPace());

  TransferPace silent(seconds(60), t0);
  EXPECT_FALSE(silent.KeptPace());

  // Counted already: nothing is left to count at the end.
  TransferPace counted(seconds(60), t0);
  EXPECT_TRUE(counted.Received(5000, t0));
  EXPECT_FALSE(counted.KeptPace());
}

// The floor is the limit's share of each transfer when that is lower.
TEST(TransferPace, TheFloorIsTheLimitsShareWhenThatIsLower) {
  EXPECT_EQ(TransferPace::Floor(0, 16), 64);
  EXPECT_EQ(TransferPace::Floor(10, 16), 64);
  EXPECT_EQ(TransferPace::Floor(1, 16), 64);
  EXPECT_EQ(TransferPace::Floor(1, 32), 32);
  EXPECT_EQ(TransferPace::Floor(1, 0), 64);
}

}  // namespace
