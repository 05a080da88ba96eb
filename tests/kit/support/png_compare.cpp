/*
 * Compares a cairo image surface with a PNG file pixel by pixel. CompareWithPng counts the pixels
 * where any 8-bit channel differs by more than a tolerance and returns their share of all pixels.
 * MatchesGolden applies a tolerance of 40, accepts up to 0.5% differing pixels, and writes the
 * actual image beside the golden one when they do not match.
 */
#include "kit/support/png_compare.h"

#include <cstdlib>
#include <cstdint>

namespace kit_test {

ImageDifference CompareWithPng(cairo_surface_t* actual, const std::string& expected_png, int channel_tolerance) {
  ImageDifference result;
  cairo_surface_t* expected = cairo_image_surface_create_from_png(expected_png.c_str());
  // cairo returns an error surface rather than null, and it must still be destroyed; comparable
  // stays false.
  if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) {
    result.detail = "cannot read " + expected_png;
    cairo_surface_destroy(expected);
    return result;
  }
  const int width = cairo_image_surface_get_width(actual);
  const int height = cairo_image_surface_get_height(actual);
  // Surfaces of different sizes are not comparable, and no pixels are counted.
  if (width != cairo_image_surface_get_width(expected) || height != cairo_image_surface_get_height(expected)) {
    result.detail = "size differs";
    cairo_surface_destroy(expected);
    return result;
  }
  // Flushes pending drawing into the data before it is read directly.
  cairo_surface_flush(actual);
  const unsigned char* a = cairo_image_surface_get_data(actual);
  const unsigned char* e = cairo_image_surface_get_data(expected);
  // Rows may be padded, so each row starts at y times its stride, not at y times width times 4.
  const int a_stride = cairo_image_surface_get_stride(actual);
  const int e_stride = cairo_image_surface_get_stride(expected);
  long differing = 0;
  for (int y = 0; y < height; ++y) {
    // Each pixel is read as one 32-bit word.
    const auto* ar = reinterpret_cast<const uint32_t*>(a + y * a_stride);
    const auto* er = reinterpret_cast<const uint32_t*>(e + y * e_stride);
    for (int x = 0; x < width; ++x) {
      // Walks the four 8-bit channels; the first one over tolerance counts the pixel once and
      // stops.
      for (int shift = 0; shift < 32; shift += 8) {
        // For example, channel bytes 0x80 and 0x50 give d = 48, which exceeds a tolerance of 40.
        const int d = static_cast<int>((ar[x] >> shift) & 0xFF) - static_cast<int>((er[x] >> shift) & 0xFF);
        if (std::abs(d) > channel_tolerance) {
          ++differing;
          break;
        }
      }
    }
  }
  cairo_surface_destroy(expected);
  result.comparable = true;
  // An empty surface gives a share of 0 instead of dividing by zero.
  result.differing_share = width * height > 0 ? static_cast<double>(differing) / (width * height) : 0;
  result.detail = std::to_string(differing) + " of " + std::to_string(width * height) + " pixels differ";
  return result;
}

bool MatchesGolden(cairo_surface_t* actual, const std::string& golden_png, std::string* detail) {
  const ImageDifference difference = CompareWithPng(actual, golden_png, 40);
  // 0.005 is 0.5%: at 400 by 340, up to 680 pixels may differ.
  const bool matches = difference.comparable && difference.differing_share <= 0.005;
  if (detail != nullptr) *detail = difference.detail;
  if (!matches) {
    // Drops the last four characters, the ".png", so "x.png" becomes "x.actual.png".
    const std::string actual_png = golden_png.substr(0, golden_png.size() - 4) + ".actual.png";
    cairo_surface_write_to_png(actual, actual_png.c_str());
    if (detail != nullptr) *detail += "; actual image written to " + actual_png;
  }
  return matches;
}

}  // namespace kit_test
