// The reference of the first-frame benchmark: a bare X11 window of the main
// window's size that draws the texts of the main window's first view with
// cairo and pango, in the same fonts and colours, and nothing else (no
// skin, no images, no resources, no configuration). Started like the
// downloader with ORBWELD_FIRST_FRAME_FD, it writes "first frame\n" there
// once its frame has been drawn by the server, then waits to be killed.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 462;
constexpr int kHeight = 652;

struct Text {
  const char* text;
  const char* font;
  double x, y;
  unsigned colour;
};

// The English texts of the folder view at their places in the skin.
constexpr Text kTexts[] = {
    {"Install folder", "Noto Sans CJK SC Bold 14px", 24, 296, 0x1E3A5F},
    {"/tmp/orbweld-first-frame/game/Orbweld", "Noto Sans CJK SC 12px", 30, 333, 0x202020},
    {"Browse", "Noto Sans CJK SC 12px", 374, 333, 0x1E3A5F},
    {"Space needed: 3.8 MB", "Noto Sans CJK SC 11px", 46, 368, 0x505A66},
    {"Options", "Noto Sans CJK SC 12px", 40, 552, 0x1E3A5F},
    {"Install", "Noto Sans CJK SC Bold 16px", 320, 550, 0xFFFFFF},
    {"I have read", "Noto Sans CJK SC 11px", 44, 596, 0x505A66},
    {"User terms", "Noto Sans CJK SC 11px", 148, 596, 0x2B6CB0},
    {"Privacy", "Noto Sans CJK SC 11px", 242, 596, 0x2B6CB0},
    {"Child privacy", "Noto Sans CJK SC 11px", 336, 596, 0x2B6CB0},
};

void SetColour(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void Fill(cairo_t* cr, double x, double y, double width, double height, unsigned rgb) {
  SetColour(cr, rgb);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

void Draw(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  Fill(cr, 0, 0, kWidth, kHeight, 0xF5F7FA);
  Fill(cr, 0, 0, kWidth, 40, 0x1E3A5F);
  Fill(cr, 0, 40, kWidth, 240, 0x2B5797);
  Fill(cr, 24, 326, 326, 32, 0xFFFFFF);
  Fill(cr, 358, 326, 80, 32, 0xDDE3EC);
  Fill(cr, 24, 540, 80, 40, 0xDDE3EC);
  Fill(cr, 258, 540, 180, 40, 0x2B8A3E);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  for (const Text& text : kTexts) {
    PangoFontDescription* font = pango_font_description_from_string(text.font);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.text, -1);
    SetColour(cr, text.colour);
    cairo_move_to(cr, text.x, text.y);
    pango_cairo_show_layout(cr, layout);
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

void Signal() {
  const char* fd_text = std::getenv("ORBWELD_FIRST_FRAME_FD");
  if (fd_text == nullptr) return;
  const int fd = static_cast<int>(std::strtol(fd_text, nullptr, 10));
  if (fd <= 2) return;
  const std::string line = "first frame\n";
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::perror("write");
  close(fd);
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display, screen);
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  const Window window = XCreateWindow(display, RootWindow(display, screen), (DisplayWidth(display, screen) - kWidth) / 2,
                                      (DisplayHeight(display, screen) - kHeight) / 2, kWidth, kHeight, 0,
                                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                                      &attributes);
  XStoreName(display, window, "Orbweld Downloader");
  cairo_surface_t* surface =
      cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), kWidth, kHeight);
  XMapRaised(display, window);
  bool signalled = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose && event.xexpose.count == 0) {
      Draw(surface);
      if (!signalled) {
        XSync(display, False);
        Signal();
        signalled = true;
      }
    }
  }
}
