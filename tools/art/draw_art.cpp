// Draws the downloader's images: the skins' images and masks and the
// copyright lines into res/, and the program icon "icon.ico" (48 and 32
// pixels) into app/. The output is committed; run again after a change:
//
//   g++ -std=c++20 tools/art/draw_art.cpp $(pkg-config --cflags --libs pangocairo cairo) -o /tmp/draw_art
//   /tmp/draw_art res app
//
// Everything is drawn from shapes and the system's Noto fonts, so the same
// fonts give the same bytes.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Painter = std::function<void(cairo_t*, int width, int height)>;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kNavy{0.118, 0.227, 0.373};     // the caption band
// Buttons and the selection: dark enough that white text on it reads at 5:1
// (the skins' #1A6FC9).
constexpr Rgb kBlue{0x1A / 255.0, 0x6F / 255.0, 0xC9 / 255.0};
constexpr Rgb kGreen{0.169, 0.541, 0.243};    // a valid folder
constexpr Rgb kAmber{0.902, 0.604, 0.110};    // warnings
constexpr Rgb kGrey{0.604, 0.647, 0.710};     // borders
constexpr Rgb kWhite{1, 1, 1};

void Source(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Creates a transparent ARGB32 surface and lets the painter draw on it; the caller owns the
// returned surface and must destroy it.
cairo_surface_t* Paint(int width, int height, const Painter& painter) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  painter(cr, width, height);
  cairo_destroy(cr);
  return surface;
}

// The surface is destroyed before the status is checked, so a failed write leaks nothing and is
// reported on stderr with cairo's message.
bool WritePng(const std::string& path, int width, int height, const Painter& painter) {
  cairo_surface_t* surface = Paint(width, height, painter);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
    return false;
  }
  return true;
}

// One line of text with its left edge at x, or centred on x when `centred`.
void Text(cairo_t* cr, const std::string& text, const char* font, double x, double y, bool centred = false) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, text.c_str(), -1);
  if (centred) {
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // Example: ink.x 1 and ink.width 100 move x back by 51, so the visible glyphs span 50 pixels
    // either side of the given x.
    x -= ink.x + ink.width / 2.0;  // the glyphs' middle, not the advance's
  }
  // A whole-pixel x keeps a centred half-pixel position from smearing the glyphs across two pixel
  // columns.
  cairo_move_to(cr, std::round(x), y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(description);
  g_object_unref(layout);
}

// The mark: a ring with an orbiting dot, the program's sign everywhere.
void Mark(cairo_t* cr, double cx, double cy, double radius) {
  // The dot's centre lies 0.55r·√2 ≈ 0.78r from the middle, on the ring itself at the upper right,
  // and its radius 0.26r is wider than the stroke's half-width of 0.14r, so it stands out.
  cairo_set_line_width(cr, radius * 0.28);
  cairo_arc(cr, cx, cy, radius * 0.78, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_arc(cr, cx + radius * 0.55, cy - radius * 0.55, radius * 0.26, 0, 2 * M_PI);
  cairo_fill(cr);
}

// For the 150×28 logo the mark is centred at (14, 14) with radius 11.76, and the name starts at x
// 34, 6 pixels past the square the mark fills; the width is unused.
void Logo(cairo_t* cr, int, int height) {
  Source(cr, kWhite);
  Mark(cr, height / 2.0, height / 2.0, height * 0.42);
  Text(cr, "Orbweld", "Noto Sans Bold 11", height + 6, 4);
}

void Banner(cairo_t* cr, int width, int height) {
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.16, 0.31, 0.50);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.05, 0.10, 0.20);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // Rings of a far planet, then hills in front of it.
  Source(cr, kWhite, 0.10);
  // Four rings, 2 to 5 pixels wide with radii 40, 62, 84 and 106; on the 462×240 banner their
  // centre is (332.64, 108).
  for (int i = 0; i < 4; ++i) {
    cairo_set_line_width(cr, 2 + i);
    cairo_arc(cr, width * 0.72, height * 0.45, 40.0 + 22 * i, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  Source(cr, kAmber, 0.85);
  cairo_arc(cr, width * 0.72, height * 0.45, 30, 0, 2 * M_PI);
  cairo_fill(cr);
  const Rgb hills[] = {{0.10, 0.20, 0.32}, {0.06, 0.13, 0.22}};
  // Layer 1 is drawn over layer 0, so its darker, lower hills are in front.
  for (int layer = 0; layer < 2; ++layer) {
    Source(cr, hills[layer]);
    cairo_move_to(cr, 0, height);
    // Steps of 6 pixels; 462 is a multiple of 6, so the last point lands on the right edge.
    for (int x = 0; x <= width; x += 6) {
      // A sine ridge of amplitude 18 around 168 or 192 on a 240-high banner, with periods of about
      // 314 and 503 pixels; adding the layer to the phase keeps the two ridges out of step.
      const double y = height * (0.70 + 0.1 * layer) - 18 * std::sin(x / (50.0 + 30 * layer) + layer);
      cairo_line_to(cr, x, y);
    }
    cairo_line_to(cr, width, height);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  Source(cr, kWhite, 0.9);
  Mark(cr, 40, 46, 20);
}

void CloseGlyph(cairo_t* cr, int size) {
  // For the 28-pixel buttons the inset is 8.96, so the cross runs from about 9 to 19 on both axes.
  const double inset = size * 0.32;
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, inset, inset);
  cairo_line_to(cr, size - inset, size - inset);
  cairo_move_to(cr, size - inset, inset);
  cairo_line_to(cr, inset, size - inset);
  cairo_stroke(cr);
}

void MinGlyph(cairo_t* cr, int size) {
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, size * 0.3, size * 0.62);
  cairo_line_to(cr, size * 0.7, size * 0.62);
  cairo_stroke(cr);
}

// A speedometer: an open arc with its needle.
void SpeedGlyph(cairo_t* cr, int size) {
  cairo_set_line_width(cr, 2);
  // cairo's angles grow clockwise on screen, so the arc from 0.9π to 2.1π passes over the top and
  // leaves a gap of 0.8π below it.
  cairo_arc(cr, size / 2.0, size * 0.6, size * 0.3, M_PI * 0.9, M_PI * 2.1);
  cairo_stroke(cr);
  cairo_move_to(cr, size / 2.0, size * 0.6);
  cairo_line_to(cr, size * 0.66, size * 0.42);
  cairo_stroke(cr);
}

// A caption button: the glyph, brighter when the pointer is over it (the
// skin paints the hot background colour).
Painter CaptionButton(void (*glyph)(cairo_t*, int), bool hot) {
  // The image width arrives as `size` and the height is ignored, so the glyph assumes a square
  // image; hot draws at full white, otherwise at 0.8 alpha.
  return [glyph, hot](cairo_t* cr, int size, int) {
    Source(cr, kWhite, hot ? 1.0 : 0.8);
    glyph(cr, size);
  };
}

// These icon painters use fixed coordinates for a 16×16 image and ignore the size they are given.
void IconSpace(cairo_t* cr, int, int) {  // a drive
  Source(cr, kBlue);
  cairo_rectangle(cr, 1.5, 4.5, 13, 8);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_arc(cr, 11.5, 8.5, 1.3, 0, 2 * M_PI);
  cairo_fill(cr);
}

void IconWarning(cairo_t* cr, int, int) {
  Source(cr, kAmber);
  cairo_move_to(cr, 8, 1);
  cairo_line_to(cr, 15, 14.5);
  cairo_line_to(cr, 1, 14.5);
  cairo_close_path(cr);
  cairo_fill(cr);
  Source(cr, kWhite);
  cairo_rectangle(cr, 7.2, 5, 1.6, 5.5);
  cairo_rectangle(cr, 7.2, 11.5, 1.6, 1.6);
  cairo_fill(cr);
}

void IconWait(cairo_t* cr, int, int) {  // a clock
  Source(cr, kGrey);
  cairo_set_line_width(cr, 1.5);
  cairo_arc(cr, 8, 8, 6.2, 0, 2 * M_PI);
  // move_to begins the hands as a second sub-path, so a single stroke draws the face and the hands
  // with no line joining them.
  cairo_move_to(cr, 8, 4);
  cairo_line_to(cr, 8, 8);
  cairo_line_to(cr, 11, 10);
  cairo_stroke(cr);
}

void Tick(cairo_t* cr) {
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, 4, 8.5);
  cairo_line_to(cr, 7, 11.5);
  cairo_line_to(cr, 12.5, 5);
  cairo_stroke(cr);
}

void IconValid(cairo_t* cr, int, int) {
  Source(cr, kGreen);
  cairo_arc(cr, 8, 8, 7, 0, 2 * M_PI);
  cairo_fill(cr);
  Source(cr, kWhite);
  Tick(cr);
}

void CheckBox(cairo_t* cr, bool selected) {
  cairo_rectangle(cr, 1, 1, 14, 14);
  Source(cr, selected ? kBlue : kWhite);
  // fill_preserve keeps the path, so the same square is stroked as the border: white with a grey
  // edge when unselected, solid blue with a white tick when selected.
  cairo_fill_preserve(cr);
  Source(cr, selected ? kBlue : kGrey);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (selected) {
    Source(cr, kWhite);
    Tick(cr);
  }
}

void Slider(cairo_t* cr, int width, int height) {  // points up at the bar
  Source(cr, kBlue);
  cairo_move_to(cr, width / 2.0, 0);
  cairo_line_to(cr, width, height);
  cairo_line_to(cr, 0, height);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A flat dark wash over the whole image at the given opacity; main writes it at 0.45 and 0.6.
Painter Mask(double alpha) {
  return [alpha](cairo_t* cr, int, int) {
    cairo_set_source_rgba(cr, 0.05, 0.08, 0.12, alpha);
    cairo_paint(cr);
  };
}

// Centred in its image, which the skin centres under the window's views.
Painter Copyright(const std::string& text) {
  // Centring puts the glyphs' middle at 150 in the 300-pixel images; the same font description
  // serves every line of kCopyrights.
  return [text](cairo_t* cr, int width, int) {
    cairo_set_source_rgba(cr, 0.31, 0.35, 0.40, 1);
    Text(cr, text, "Noto Sans CJK SC 7.5", width / 2.0, 0, /*centred=*/true);
  };
}

void AppIcon(cairo_t* cr, int size, int) {
  // A square whose corners are rounded to a fifth of its size (9.6 pixels at 48), traced clockwise
  // from the top right; each arc's start joins the previous arc's end with a straight edge.
  const double r = size * 0.2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, size - r, r, r, -M_PI / 2, 0);
  cairo_arc(cr, size - r, size - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, size - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, r, r, r, M_PI, 1.5 * M_PI);
  cairo_close_path(cr);
  Source(cr, kNavy);
  cairo_fill(cr);
  Source(cr, kWhite);
  Mark(cr, size / 2.0, size / 2.0, size * 0.34);
}

// cairo hands the PNG over in pieces, and each is appended to the std::string passed as the
// closure; success is always returned, so the stream never stops early.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::string*>(closure);
  bytes->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Writes the low `bytes` bytes of value, least significant first: 0x0130 with 2 gives 0x30 then
// 0x01.
void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An .ico file whose entries are PNG images, one per size.
bool WriteIcon(const std::string& path, const std::vector<int>& sizes) {
  std::vector<std::string> images;
  for (int size : sizes) {
    cairo_surface_t* surface = Paint(size, size, AppIcon);
    std::string png;
    cairo_surface_write_to_png_stream(surface, AppendBytes, &png);
    cairo_surface_destroy(surface);
    images.push_back(png);
  }
  std::string out;
  PutLe(out, 0, 2);  // reserved
  PutLe(out, 1, 2);  // an icon
  PutLe(out, static_cast<uint32_t>(sizes.size()), 2);
  // The images follow the 6-byte header and one 16-byte entry per size: with sizes {48, 32} the
  // first image starts at 38 and the second at 38 plus the first image's length.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Width and height take one byte each, so a size of 256 would be masked to 0, which is the
    // value the format uses for 256.
    PutLe(out, static_cast<uint32_t>(sizes[i]), 1);
    PutLe(out, static_cast<uint32_t>(sizes[i]), 1);
    PutLe(out, 0, 1);   // no palette
    PutLe(out, 0, 1);   // reserved
    PutLe(out, 1, 2);   // planes
    PutLe(out, 32, 2);  // bits per pixel
    PutLe(out, static_cast<uint32_t>(images[i].size()), 4);
    PutLe(out, offset, 4);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  std::ofstream file(path, std::ios::binary);
  file << out;
  // flush returns the stream, which converts to false when opening or writing failed.
  return static_cast<bool>(file.flush());
}

struct CopyrightLine {
  const char* language;
  const char* text;
};
constexpr CopyrightLine kCopyrights[] = {
    {"de_DE", "© 2026 Orbweld. Alle Rechte vorbehalten."},
    {"en_US", "© 2026 Orbweld. All rights reserved."},
    {"es_ES", "© 2026 Orbweld. Todos los derechos reservados."},
    {"fr_FR", "© 2026 Orbweld. Tous droits réservés."},
    {"id_ID", "© 2026 Orbweld. Hak cipta dilindungi."},
    {"ja_JP", "© 2026 Orbweld 無断転載を禁じます"},
    {"ko_KR", "© 2026 Orbweld. 모든 권리 보유."},
    {"pt_PT", "© 2026 Orbweld. Todos os direitos reservados."},
    {"th_TH", "© 2026 Orbweld สงวนลิขสิทธิ์"},
    {"zh_CN", "© 2026 Orbweld 版权所有"},
    {"zh_TW", "© 2026 Orbweld 版權所有"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <res folder> <program folder>\n", argv[0]);
    return 2;
  }
  const std::string res = std::string(argv[1]) + "/";
  // Every write is chained with &&, so once one write fails no further files are written and main
  // returns 1.
  bool ok = WritePng(res + "logo.png", 150, 28, Logo) && WritePng(res + "banner.png", 462, 240, Banner);
  const struct {
    const char* name;
    void (*glyph)(cairo_t*, int);
  } buttons[] = {{"btn_close", CloseGlyph}, {"btn_min", MinGlyph}, {"btn_speed", SpeedGlyph}};
  for (const auto& button : buttons) {
    ok = ok && WritePng(res + button.name + ".png", 28, 28, CaptionButton(button.glyph, false)) &&
         WritePng(res + button.name + "_hot.png", 28, 28, CaptionButton(button.glyph, true));
  }
  ok = ok && WritePng(res + "ico_space.png", 16, 16, IconSpace) &&
       WritePng(res + "ico_warning.png", 16, 16, IconWarning) && WritePng(res + "ico_wait.png", 16, 16, IconWait) &&
       WritePng(res + "ico_valid.png", 16, 16, IconValid) &&
       WritePng(res + "check_normal.png", 16, 16, [](cairo_t* cr, int, int) { CheckBox(cr, false); }) &&
       WritePng(res + "check_selected.png", 16, 16, [](cairo_t* cr, int, int) { CheckBox(cr, true); }) &&
       WritePng(res + "slider.png", 12, 8, Slider) && WritePng(res + "mask_normal.png", 462, 652, Mask(0.45)) &&
       WritePng(res + "mask_large.png", 462, 652, Mask(0.6));
  for (const CopyrightLine& line : kCopyrights) {
    ok = ok && WritePng(res + "cpright-" + line.language + ".png", 300, 16, Copyright(line.text));
  }
  // The icon goes into the second folder, with its 48- and 32-pixel entries in that order.
  ok = ok && WriteIcon(std::string(argv[2]) + "/icon.ico", {48, 32});
  return ok ? 0 : 1;
}
