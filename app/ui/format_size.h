#pragma once

#include <string>

namespace app {

// A byte count as the windows show it: "1.5 GB", "200.0 MB", "3.0 KB",
// "12.0 B" (one decimal, a decimal point in every locale, thresholds in
// powers of 1024), and "0KB" for 1 byte or less.
std::string FormatSize(double bytes);

}  // namespace app
