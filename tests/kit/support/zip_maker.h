#pragma once

#include <string>

namespace kit_test {

// Packs the contents of `folder` into the zip archive `zip_path` with the
// same archive writer that the build uses for res.zip.
bool MakeZip(const std::string& folder, const std::string& zip_path);

}  // namespace kit_test
