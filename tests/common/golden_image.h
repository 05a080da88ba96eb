#pragma once

#include <cairo.h>

#include <string>

// Comparison of rendered images with golden PNG files kept in the source
// tree. A golden image is written anew instead of compared while the
// environment variable ORBWELD_UPDATE_GOLDEN is "1"; look at every image so
// written before committing it.

struct ImageDifference {
  bool comparable = false;       // both images exist and have the same size
  long differing_pixels = 0;     // pixels beyond the tolerance
  double differing_share = 1.0;  // differing_pixels over all pixels
  // The box holding every differing pixel (empty when none differs).
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string detail;
};

struct ImageTolerance {
  // A channel may be off by this much (0-255) without the pixel differing.
  int channel = 40;
  // A pixel also matches when a pixel this many pixels away in the other
  // image is within `channel` of it, in both directions: glyph edges that
  // moved by hinting match, a control that moved or went missing does not.
  int neighbourhood = 0;
  // The image matches while at most this share of its pixels differs.
  double max_differing_share = 0.005;
};

// Compares an image with a PNG file; `diff`, when given, receives an image
// of the expected one, faded, with every differing pixel in red.
ImageDifference CompareWithPng(cairo_surface_t* actual, const std::string& expected_png,
                               const ImageTolerance& tolerance, cairo_surface_t** diff = nullptr);
ImageDifference CompareWithPng(cairo_surface_t* actual, const std::string& expected_png, int channel_tolerance);

// True when `actual` matches the golden PNG within the tolerance. On a
// mismatch the actual image and a diff image are written to the build's
// golden-output folder as "<name>.actual.png" and "<name>.diff.png", and
// `detail` names them. With ORBWELD_UPDATE_GOLDEN=1 the golden file is
// replaced by `actual` and the result is true.
bool MatchesGolden(cairo_surface_t* actual, const std::string& golden_png, std::string* detail,
                   const ImageTolerance& tolerance = {});

// Where mismatching images are written (created on demand).
std::string GoldenOutputFolder();
