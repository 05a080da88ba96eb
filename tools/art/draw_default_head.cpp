// Draws the skin image "default_head.png": the head shown for a saved account
// until its own head image is there. The list draws it inside a circle.
//
//   g++ -std=c++20 tools/art/draw_default_head.cpp $(pkg-config --cflags --libs cairo) -o /tmp/draw_default_head
//   /tmp/draw_default_head res/default_head.png
#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSize = 64;  // twice the list's 32-unit head, for high-DPI screens

void DrawHead(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0.84, 0.87, 0.91);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.55, 0.62, 0.71);
  // The head, then the shoulders as the top of a wide ellipse cut by the edge.
  cairo_arc(cr, kSize / 2.0, kSize * 0.39, kSize * 0.18, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, kSize / 2.0, kSize * 0.98);
  cairo_scale(cr, kSize * 0.36, kSize * 0.34);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
    return 2;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  DrawHead(cr);
  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
