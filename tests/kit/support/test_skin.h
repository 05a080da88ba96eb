#pragma once

#include <string>

#include "kit/resources/resources.h"

namespace kit_test {

// The kit's test skin folder (tests/kit/skin) as a resource location, with
// its English texts loaded into the process-wide language table.
const kit::Resources& TestSkin();
std::string TestSkinFolder();

}  // namespace kit_test
