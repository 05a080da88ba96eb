/*
 * Compares a rendered cairo image surface pixel by pixel with a golden PNG and, for the
 * golden-file check, decides a match and writes the images that explain a mismatch. ReadPixels
 * copies either surface into packed 0xAARRGGBB values. Close tests one pair of pixels channel by
 * channel, and HasCloseNeighbour lets a pixel match one nearby in the other image. CompareWithPng
 * runs these over every pixel to fill an ImageDifference and, when asked, a diff image from
 * MakeDiffImage. MatchesGolden either rewrites the golden while the update variable is "1" or
 * judges the differing share and writes the actual and diff PNGs into the output folder.
 */
#include "common/golden_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// The pixels of an image as 0xAARRGGBB; an image without alpha reads as opaque.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> data;

  // Row-major: (x, y) is element y * width + x, so (2, 1) in a 4-pixel-wide image is element 6;
  // callers keep both coordinates inside the image.
  uint32_t at(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
};

Pixels ReadPixels(cairo_surface_t* surface) {
  Pixels pixels;
  // Flushing first makes pending drawing reach the data before it is read.
  cairo_surface_flush(surface);
  pixels.width = cairo_image_surface_get_width(surface);
  pixels.height = cairo_image_surface_get_height(surface);
  // In RGB24 the top byte carries no alpha, so it is forced to 0xFF below; the pixels then compare
  // equal with an opaque ARGB32 golden.
  const bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Without data the size is still returned, with no pixels.
  if (data == nullptr) return pixels;
  pixels.data.reserve(static_cast<size_t>(pixels.width) * pixels.height);
  for (int y = 0; y < pixels.height; ++y) {
    // A row may be longer than width * 4 bytes, so each row starts at y * stride bytes rather than
    // y * width pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < pixels.width; ++x) pixels.data.push_back(opaque ? row[x] | 0xFF000000u : row[x]);
  }
  return pixels;
}

// All four bytes, alpha included, must be within the tolerance: 0xFF102030 and 0xFF10203A differ
// by 10 in the lowest byte, close at tolerance 40 but not at 9.
bool Close(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

// Whether `value` has a close pixel in `image` within `radius` of (x, y).
bool HasCloseNeighbour(uint32_t value, const Pixels& image, int x, int y, int radius, int tolerance) {
  // The window is clipped to the image: radius 1 at (0, 0) looks at only four pixels.
  for (int ny = std::max(0, y - radius); ny <= std::min(image.height - 1, y + radius); ++ny) {
    for (int nx = std::max(0, x - radius); nx <= std::min(image.width - 1, x + radius); ++nx) {
      if (Close(value, image.at(nx, ny), tolerance)) return true;
    }
  }
  return false;
}

// The expected image faded towards white, differing pixels in red.
cairo_surface_t* MakeDiffImage(const Pixels& expected, const std::vector<bool>& differs) {
  cairo_surface_t* diff = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, expected.width, expected.height);
  // The data is written directly, so cairo is flushed before and told of the change with
  // mark_dirty after.
  cairo_surface_flush(diff);
  unsigned char* data = cairo_image_surface_get_data(diff);
  const int stride = cairo_image_surface_get_stride(diff);
  for (int y = 0; y < expected.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < expected.width; ++x) {
      // `differs` is indexed the same way as Pixels::data.
      if (differs[static_cast<size_t>(y) * expected.width + x]) {
        row[x] = 0xFFFF0000u;
        continue;
      }
      const uint32_t e = expected.at(x, y);
      uint32_t faded = 0xFF000000u;
      // Each colour channel moves three quarters of the way to white: 0 becomes (0 + 765) / 4 =
      // 191, 255 stays 255; alpha stays opaque.
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t channel = (e >> shift) & 0xFF;
        faded |= ((channel + 3 * 255) / 4) << shift;
      }
      row[x] = faded;
    }
  }
  cairo_surface_mark_dirty(diff);
  return diff;
}

// "goldens/button.png" gives "button", the base name of the output files.
std::string Stem(const std::string& png_path) { return std::filesystem::path(png_path).stem().string(); }

bool UpdateRequested() {
  // Only exactly "1" asks for an update; "true" or "0" compare as usual.
  const char* value = std::getenv("ORBWELD_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

}  // namespace

// On an unreadable PNG or a size mismatch the result keeps comparable false and differing_share
// 1.0, and no diff image is made.
ImageDifference CompareWithPng(cairo_surface_t* actual, const std::string& expected_png,
                               const ImageTolerance& tolerance, cairo_surface_t** diff) {
  ImageDifference result;
  cairo_surface_t* expected_surface = cairo_image_surface_create_from_png(expected_png.c_str());
  const bool readable = cairo_surface_status(expected_surface) == CAIRO_STATUS_SUCCESS;
  const Pixels expected = readable ? ReadPixels(expected_surface) : Pixels{};
  // ReadPixels has copied the pixels into a vector, so the surface goes before the comparison; an
  // error surface is destroyed too.
  cairo_surface_destroy(expected_surface);
  if (!readable) {
    result.detail = "cannot read " + expected_png;
    return result;
  }
  const Pixels got = ReadPixels(actual);
  if (got.width != expected.width || got.height != expected.height) {
    result.detail = "size differs: " + std::to_string(got.width) + "x" + std::to_string(got.height) + " instead of " +
                    std::to_string(expected.width) + "x" + std::to_string(expected.height);
    return result;
  }
  std::vector<bool> differs(got.data.size(), false);
  // left and top start at the far corner and only shrink, right and bottom start at 0 and only
  // grow; the box is exclusive, so a single pixel at (3, 5) gives (3,5)-(4,6).
  result.left = got.width;
  result.top = got.height;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const uint32_t a = got.at(x, y);
      const uint32_t e = expected.at(x, y);
      if (Close(a, e, tolerance.channel)) continue;
      const int r = tolerance.neighbourhood;
      // Both directions are needed: an edge moved by one pixel finds its colour near in each
      // image, while a control missing from the actual image leaves the expected colour unfound
      // there.
      if (r > 0 && HasCloseNeighbour(a, expected, x, y, r, tolerance.channel) &&
          HasCloseNeighbour(e, got, x, y, r, tolerance.channel)) {
        continue;
      }
      differs[static_cast<size_t>(y) * got.width + x] = true;
      ++result.differing_pixels;
      result.left = std::min(result.left, x);
      result.top = std::min(result.top, y);
      result.right = std::max(result.right, x + 1);
      result.bottom = std::max(result.bottom, y + 1);
    }
  }
  // With nothing differing the box stays empty at all zeros, as the header promises.
  if (result.differing_pixels == 0) result.left = result.top = 0;
  const long total = static_cast<long>(got.width) * got.height;
  result.comparable = true;
  // 50 of 10000 pixels gives 0.005, which still matches the default maximum since MatchesGolden
  // compares with <=.
  result.differing_share = total > 0 ? static_cast<double>(result.differing_pixels) / total : 0;
  result.detail = std::to_string(result.differing_pixels) + " of " + std::to_string(total) + " pixels differ";
  if (result.differing_pixels > 0) {
    result.detail += " within (" + std::to_string(result.left) + "," + std::to_string(result.top) + ")-(" +
                     std::to_string(result.right) + "," + std::to_string(result.bottom) + ")";
  }
  // The caller owns the diff surface and must destroy it.
  if (diff != nullptr) *diff = MakeDiffImage(expected, differs);
  return result;
}

// Only the channel tolerance is set; neighbourhood and maximum share keep their defaults, and no
// diff image is asked for.
ImageDifference CompareWithPng(cairo_surface_t* actual, const std::string& expected_png, int channel_tolerance) {
  ImageTolerance tolerance;
  tolerance.channel = channel_tolerance;
  return CompareWithPng(actual, expected_png, tolerance);
}

std::string GoldenOutputFolder() { return ORBWELD_GOLDEN_OUTPUT_DIR; }

bool MatchesGolden(cairo_surface_t* actual, const std::string& golden_png, std::string* detail,
                   const ImageTolerance& tolerance) {
  std::string ignored;
  // `detail` may be null; the text then goes to a local string.
  std::string& text = detail != nullptr ? *detail : ignored;
  if (UpdateRequested()) {
    std::error_code error;
    // A failure to create the folders is ignored here; the PNG write below then fails and reports
    // it.
    std::filesystem::create_directories(std::filesystem::path(golden_png).parent_path(), error);
    const bool written = cairo_surface_write_to_png(actual, golden_png.c_str()) == CAIRO_STATUS_SUCCESS;
    text = written ? "golden written: " + golden_png : "golden cannot be written: " + golden_png;
    return written;
  }
  cairo_surface_t* diff = nullptr;
  const ImageDifference difference = CompareWithPng(actual, golden_png, tolerance, &diff);
  text = difference.detail;
  // An unreadable or differently sized golden never matches, since comparable stays false.
  const bool matches = difference.comparable && difference.differing_share <= tolerance.max_differing_share;
  if (!matches) {
    std::error_code error;
    std::filesystem::create_directories(GoldenOutputFolder(), error);
    // A golden "dir/button.png" gives "<output folder>/button.actual.png" and "button.diff.png".
    const std::string base = GoldenOutputFolder() + "/" + Stem(golden_png);
    cairo_surface_write_to_png(actual, (base + ".actual.png").c_str());
    text += "; golden " + golden_png + "; actual image " + base + ".actual.png";
    if (diff != nullptr) {
      cairo_surface_write_to_png(diff, (base + ".diff.png").c_str());
      text += ", differing pixels in red in " + base + ".diff.png";
    }
    text += " (ORBWELD_UPDATE_GOLDEN=1 writes the actual image as the golden one)";
  }
  // The diff surface is destroyed on the matching path as well as after it is written.
  if (diff != nullptr) cairo_surface_destroy(diff);
  return matches;
}
