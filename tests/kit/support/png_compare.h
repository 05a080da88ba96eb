#pragma once

// The image comparison lives in tests/common/golden_image.h, shared with the
// application's window snapshots; these names keep the kit's tests reading
// as before.
#include "common/golden_image.h"

namespace kit_test {

using ::CompareWithPng;
using ::ImageDifference;
using ::MatchesGolden;

}  // namespace kit_test
