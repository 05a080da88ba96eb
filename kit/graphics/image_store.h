#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kit/resources/resources.h"

namespace kit {

// Decoded images of one window by name (PNG and JPEG, image_decode.h), kept
// as premultiplied cairo surfaces. A name is a resource of
// the skin location; an absolute path ("/...") is a file of its own, as the
// program uses for images it downloads. Variants resized to a drawing size
// are made once with stb_image_resize and kept.
class ImageStore {
 public:
  explicit ImageStore(const Resources* resources = nullptr) : resources_(resources) {}

  void SetResources(const Resources* resources) { resources_ = resources; }

  // The image at its own size; null when it cannot be read or decoded.
  cairo_surface_t* Get(std::string_view name);
  // The image resized to width x height device pixels; null as above, and
  // for a size beyond kLargestImagePixels (the caller scales Get's image).
  cairo_surface_t* GetSized(std::string_view name, int width, int height);
  void Clear() { images_.clear(); sized_.clear(); }

 private:
  struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

  const Resources* resources_;
  std::map<std::string, Surface, std::less<>> images_;  // a null entry remembers a failure
  std::map<std::pair<std::string, std::pair<int, int>>, Surface> sized_;
};

}  // namespace kit
