/*
 * Caches decoded images by name, and resized copies by name and size, until Clear. Get reads an
 * absolute name from the file system and any other name from the store's Resources, or from the
 * skin's when none is set. It decodes each name once, failures included. GetSized builds on Get,
 * and every pointer it returns stays owned by the store.
 */
#include "kit/graphics/image_store.h"

#include <stb_image_resize.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "kit/graphics/image_decode.h"

namespace kit {
namespace {

std::optional<std::string> ReadImageBytes(const Resources* resources, std::string_view name) {
  // Only a leading slash selects the file system; a file that cannot be opened gives nothing.
  if (!name.empty() && name.front() == '/') {
    std::ifstream file{std::string(name), std::ios::binary};
    if (!file) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  const Resources& from = resources != nullptr ? *resources : SkinResources();
  return from.Read(name);
}

}  // namespace

cairo_surface_t* ImageStore::Get(std::string_view name) {
  if (name.empty()) return nullptr;
  if (auto found = images_.find(name); found != images_.end()) {
    return found->second.get();
  }
  Surface surface;
  if (const auto bytes = ReadImageBytes(resources_, name)) surface.reset(DecodeImageSurface(*bytes));
  // The pointer is taken before the move, which empties `surface`.
  cairo_surface_t* result = surface.get();
  images_.emplace(std::string(name), std::move(surface));
  return result;
}

cairo_surface_t* ImageStore::GetSized(std::string_view name, int width, int height) {
  cairo_surface_t* original = Get(name);
  // A copy as large as a huge control would cost what the drawing does not
  // need; the caller scales the original instead.
  if (original == nullptr || width <= 0 || height <= 0 ||
      static_cast<long long>(width) * height > kLargestImagePixels) {
    return nullptr;
  }
  // A request at the original's own size gets the original, not a cached copy.
  if (cairo_image_surface_get_width(original) == width && cairo_image_surface_get_height(original) == height) {
    return original;
  }
  // The key holds the name and both sides, so 32x32 and 64x64 of one image are separate entries.
  auto key = std::make_pair(std::string(name), std::make_pair(width, height));
  if (auto found = sized_.find(key); found != sized_.end()) {
    return found->second.get();
  }
  cairo_surface_t* sized = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(sized) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(sized);
    return nullptr;
  }
  // Flushing both surfaces before touching their data directly, and marking the copy dirty after,
  // keeps cairo's view of the pixels consistent.
  cairo_surface_flush(original);
  cairo_surface_flush(sized);
  // Premultiplied pixels resize correctly as plain 4-channel data.
  stbir_resize_uint8(cairo_image_surface_get_data(original), cairo_image_surface_get_width(original),
                     cairo_image_surface_get_height(original), cairo_image_surface_get_stride(original),
                     cairo_image_surface_get_data(sized), width, height, cairo_image_surface_get_stride(sized), 4);
  cairo_surface_mark_dirty(sized);
  cairo_surface_t* result = sized;
  sized_.emplace(std::move(key), Surface(sized));
  return result;
}

}  // namespace kit
