#pragma once

#include <cairo.h>

#include <string>

namespace kit_test {

struct ImageDifference {
  bool comparable = false;  // both images exist and have the same size
  double differing_share = 1.0;  // share of pixels that differ beyond the tolerance
  std::string detail;
};

// Compares an image with a PNG file: a pixel differs when any channel is
// off by more than `channel_tolerance`.
ImageDifference CompareWithPng(cairo_surface_t* actual, const std::string& expected_png, int channel_tolerance);

// True when `actual` matches the golden PNG within a small tolerance (font
// rasterisation may move a few edge pixels). Otherwise the actual image is
// written beside the golden one as "<name>.actual.png" for inspection or to
// become the new golden image, and false is returned.
bool MatchesGolden(cairo_surface_t* actual, const std::string& golden_png, std::string* detail);

}  // namespace kit_test
