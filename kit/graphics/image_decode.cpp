/*
 * Routes PNG or JPEG bytes to their reader, together with one of two PixelTarget implementations.
 * SurfaceTarget decodes into a cairo ARGB32 surface with premultiplied alpha and hands ownership
 * to the caller. ArgbTarget decodes into a vector of straight-alpha words. A reader calls Allocate
 * once, after checking the declared size, then writes rows in place.
 */
#include "kit/graphics/image_decode.h"

#include <exception>
#include <utility>

#include "kit/graphics/jpeg_reader.h"
#include "kit/graphics/pixel_target.h"
#include "kit/graphics/png_reader.h"

namespace kit {
namespace {

// Skins, icons and head images come as PNG or JPEG; any other bytes are
// refused rather than guessed at.
bool Decode(std::string_view bytes, PixelTarget& target) {
  if (IsPngData(bytes)) return ReadPng(bytes, target);
  if (IsJpegData(bytes)) return ReadJpeg(bytes, target);
  return false;
}

class SurfaceTarget : public PixelTarget {
 public:
  SurfaceTarget() = default;
  ~SurfaceTarget() override {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }
  SurfaceTarget(const SurfaceTarget&) = delete;
  SurfaceTarget& operator=(const SurfaceTarget&) = delete;

  // On failure the surface stays held and the destructor destroys it. The flush comes before the
  // pixels are written directly.
  PixelRows Allocate(int width, int height) override {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return {};
    cairo_surface_flush(surface_);
    return {cairo_image_surface_get_data(surface_), static_cast<size_t>(cairo_image_surface_get_stride(surface_))};
  }
  bool Premultiplied() const override { return true; }

  cairo_surface_t* Take() {
    // Marking the surface dirty tells cairo its pixels were written directly; the caller then owns
    // the surface.
    cairo_surface_mark_dirty(surface_);
    return std::exchange(surface_, nullptr);
  }

 private:
  cairo_surface_t* surface_ = nullptr;
};

class ArgbTarget : public PixelTarget {
 public:
  PixelRows Allocate(int width, int height) override {
    try {
      // At most kLargestImagePixels words, 64 MiB. A failed allocation becomes null rows, because
      // no exception may cross the decoding library.
      image.pixels.resize(static_cast<size_t>(width) * height);
    } catch (const std::exception&) {
      return {};  // no memory for the pixels
    }
    image.width = width;
    image.height = height;
    // The stride is exactly width * 4; rows have no padding.
    return {reinterpret_cast<unsigned char*>(image.pixels.data()), static_cast<size_t>(width) * 4};
  }
  bool Premultiplied() const override { return false; }

  ArgbImage image;
};

}  // namespace

cairo_surface_t* DecodeImageSurface(std::string_view bytes) {
  SurfaceTarget target;
  return Decode(bytes, target) ? target.Take() : nullptr;
}

std::optional<ArgbImage> DecodeImageArgb(std::string_view bytes) {
  ArgbTarget target;
  if (!Decode(bytes, target)) return std::nullopt;
  return std::move(target.image);
}

}  // namespace kit
