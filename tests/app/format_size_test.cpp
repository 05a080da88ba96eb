/*
 * Checks FormatSize's units. Each unit is 1024 of the one below, anything under 1.5 bytes prints
 * "0KB", and GB is the top unit, so 2 TiB shows as 2048.0 GB.
 */
#include "app/ui/format_size.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatSizeTest, ThresholdsArePowersOf1024) {
  const struct {
    double bytes;
    const char* text;
  } rows[] = {
      {-5, "0KB"},
      {0, "0KB"},
      {1, "0KB"},
      {1.5, "1.5 B"},
      {1023, "1023.0 B"},
      {1024, "1.0 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {1073741824, "1.0 GB"},
      {2147483648.0 * 1024, "2048.0 GB"},
  };
  for (const auto& row : rows) EXPECT_EQ(app::FormatSize(row.bytes), row.text) << row.bytes;
}

}  // namespace
