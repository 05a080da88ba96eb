/*
 * Implements drawing on a cairo context. Shapes are filled or stroked directly. Images come from
 * the ImageStore, either as a copy already at the target size or as the original scaled through a
 * pattern matrix. Text goes through a pango layout that MakeLayout builds from the style on each
 * call. StrokeContrastingRing reads back the pixels already on an image surface to choose its
 * colour by WCAG luminance. Clip narrows the context's clip without saving it, so callers bracket
 * it with Save and Restore.
 */
#include "kit/graphics/canvas.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "kit/graphics/contrast.h"
#include "kit/graphics/font_preparation.h"
#include "kit/graphics/image_store.h"

namespace kit {

void KeepLeakSuppressions();

namespace {

// Cairo takes each channel from 0 to 1: 0x80FF0000 becomes red 1, green 0, blue 0 and alpha
// 128/255, about 0.5.
void SetColor(cairo_t* cr, Color color) {
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                        ((color >> 24) & 0xFF) / 255.0);
}

constexpr Color kRingDark = 0xFF202020;
constexpr Color kRingLight = 0xFFFFFFFF;

// The colour of a premultiplied pixel of an ARGB32 image, opaque.
Color Unpremultiplied(uint32_t pixel) {
  // Premultiplied channels are divided by alpha and capped at 255: 0x80400000 has red 64, which
  // becomes 64*255/128 = 127.
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0) return 0xFFFFFFFF;  // nothing drawn there: the window's white
  Color colour = 0xFF000000;
  for (int shift : {16, 8, 0}) colour |= std::min(255u, ((pixel >> shift) & 0xFF) * 255 / alpha) << shift;
  return colour;
}

const FontSpec& DefaultFont() {
  static const FontSpec font;
  return font;
}

// A layout of `text` in the style's font, at the window's scale.
PangoLayout* MakeLayout(cairo_t* cr, std::string_view text, const TextStyle& style, int width) {
  KeepLeakSuppressions();
  WaitForFontConfiguration();
  PangoLayout* layout = pango_cairo_create_layout(cr);
  const FontSpec& font = style.font != nullptr ? *style.font : DefaultFont();
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.family.c_str());
  // An absolute size in device pixels scaled by the window: a 12-pixel font at 150 percent is 18
  // pixels, multiplied by PANGO_SCALE to give pango units.
  pango_font_description_set_absolute_size(description, font.size * style.scale_percent / 100.0 * PANGO_SCALE);
  pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  if (font.underline) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
  }
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  // A width of 0 leaves the layout unbounded, as one line that is never wrapped or ellipsized. The
  // offset and index helpers rely on this so that positions match the whole text.
  if (width > 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    if (style.wrap) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
  }
  pango_layout_set_alignment(layout, style.align == HAlign::kCenter  ? PANGO_ALIGN_CENTER
                                     : style.align == HAlign::kRight ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT);
  return layout;
}

// Where DrawText puts the top of a laid-out text `height` pixels high.
double TextTop(const Rect& rect, int height, VAlign valign) {
  // Centring rounds down to a whole pixel: a 17-pixel text in a 30-pixel rect at top 10 starts at
  // floor(16.5) = 16.
  if (valign == VAlign::kCenter) return std::floor(rect.top + (rect.height() - height) / 2.0);
  if (valign == VAlign::kBottom) return rect.bottom - height;
  return rect.top;
}

}  // namespace

void Canvas::FillRect(const Rect& rect, Color color) {
  if ((color >> 24) == 0 || rect.empty()) return;
  SetColor(cr_, color);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr_);
}

void Canvas::StrokeRect(const Rect& rect, Color color, int width) {
  if ((color >> 24) == 0 || rect.empty() || width <= 0) return;
  SetColor(cr_, color);
  cairo_set_line_width(cr_, width);
  // Cairo centres a stroke on its path, so the path is inset by half the width to keep the line
  // inside: width 2 on 0 to 10 puts the path at 1 to 9.
  cairo_rectangle(cr_, rect.left + width / 2.0, rect.top + width / 2.0, rect.width() - width, rect.height() - width);
  cairo_stroke(cr_);
}

void Canvas::StrokeFocusRect(const Rect& rect, int width) {
  if (rect.empty() || width <= 0) return;
  const double half = width / 2.0;
  cairo_save(cr_);
  cairo_set_line_width(cr_, width);
  cairo_rectangle(cr_, rect.left + half, rect.top + half, rect.width() - width, rect.height() - width);
  SetColor(cr_, 0xFFFFFFFF);
  // The path is kept for the dashed pass over the same outline.
  cairo_stroke_preserve(cr_);
  const double dash = 2.0 * width;
  // A single dash length means equal on and off runs, each twice the line width.
  cairo_set_dash(cr_, &dash, 1, 0);
  SetColor(cr_, 0xFF202020);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Canvas::StrokeContrastingRing(const Rect& outer, int width) {
  // Each side moves in by `width`. When inner comes out empty, only the outer rectangle is added,
  // so the whole rect is filled.
  const Rect inner{outer.left + width, outer.top + width, outer.right - width, outer.bottom - width};
  if (outer.empty() || width <= 0) return;
  // The two values are WCAG contrast ratios of each ring colour against the mean behind it. Over
  // white, dark 0x202020 gives about 16 against 1 for white, so the ring is dark.
  const double behind = MeanLuminance(outer, inner);
  const double on_dark = (behind + 0.05) / (RelativeLuminance(kRingDark) + 0.05);
  const double on_light = (RelativeLuminance(kRingLight) + 0.05) / (behind + 0.05);
  cairo_save(cr_);
  // Even-odd filling of the outer and inner rectangles paints only the band between them.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr_, outer.left, outer.top, outer.width(), outer.height());
  if (!inner.empty()) cairo_rectangle(cr_, inner.left, inner.top, inner.width(), inner.height());
  SetColor(cr_, on_dark >= on_light ? kRingDark : kRingLight);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

double Canvas::MeanLuminance(const Rect& outer, const Rect& inner) const {
  // Only image surfaces in ARGB32 or RGB24 can be read pixel by pixel.
  cairo_surface_t* target = cairo_get_target(cr_);
  const cairo_format_t format = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE
                                    ? cairo_image_surface_get_format(target)
                                    : CAIRO_FORMAT_INVALID;
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    return 1.0;  // nothing to read: taken as white, so the ring is dark
  }
  // The alpha byte of an RGB24 image means nothing: every pixel is opaque.
  const uint32_t opaque = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0u;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The clip extents are fractional, so they are widened outward to whole pixels below.
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  const Rect surface{0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)};
  // Only what this frame painted: outside the clip the last frame's ring may still be there.
  const Rect area =
      outer.Intersect(surface).Intersect({static_cast<int>(std::floor(x1)), static_cast<int>(std::floor(y1)),
                                          static_cast<int>(std::ceil(x2)), static_cast<int>(std::ceil(y2))});
  // Flushed so that pending drawing is present in the memory read below.
  cairo_surface_flush(target);
  const unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  double sum = 0;
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = area.left; x < area.right; ++x) {
      // Only the pixels where the ring will go are averaged.
      if (inner.Contains({x, y})) continue;
      sum += RelativeLuminance(Unpremultiplied(row[x] | opaque));
      ++count;
    }
  }
  return count > 0 ? sum / count : 1.0;
}

bool Canvas::SetImageSource(const Rect& rect, std::string_view image_name) {
  // A copy of the image already at the rect's size is drawn one to one at its corner.
  if (cairo_surface_t* sized = images_.GetSized(image_name, rect.width(), rect.height())) {
    cairo_set_source_surface(cr_, sized, rect.left, rect.top);
    return true;
  }
  cairo_surface_t* image = images_.Get(image_name);
  if (image == nullptr) return false;
  // Too large for a resized copy: cairo scales the original while drawing.
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_matrix_t matrix;
  // The matrix maps user space to image space: a 400-pixel image over a 100-pixel rect at x 20
  // reads image x 0 at user x 20 and image x 400 at user x 120.
  cairo_matrix_init_scale(&matrix, static_cast<double>(cairo_image_surface_get_width(image)) / rect.width(),
                          static_cast<double>(cairo_image_surface_get_height(image)) / rect.height());
  cairo_matrix_translate(&matrix, -rect.left, -rect.top);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);  // edges as solid as a resized copy's
  cairo_set_source(cr_, pattern);
  cairo_pattern_destroy(pattern);
  return true;
}

bool Canvas::DrawImage(const Rect& rect, std::string_view image_name) {
  if (rect.empty() || !SetImageSource(rect, image_name)) return false;
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr_);
  return true;
}

bool Canvas::DrawImageInEllipse(const Rect& rect, std::string_view image_name) {
  if (rect.empty() || !SetImageSource(rect, image_name)) return false;
  cairo_save(cr_);
  // The unit circle is scaled to the rect's half-width and half-height. Cairo keeps the path in
  // device space, so restoring the matrix before the fill leaves the ellipse as drawn.
  cairo_translate(cr_, rect.left + rect.width() / 2.0, rect.top + rect.height() / 2.0);
  cairo_scale(cr_, rect.width() / 2.0, rect.height() / 2.0);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr_);
  cairo_fill(cr_);
  return true;
}

void Canvas::DrawText(const Rect& rect, std::string_view text, const TextStyle& style) {
  if (text.empty() || rect.empty() || (style.color >> 24) == 0) return;
  // Laid out at the rect's width, so a long text wraps or ends in an ellipsis as the style says.
  PangoLayout* layout = MakeLayout(cr_, text, style, rect.width());
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr_);
  SetColor(cr_, style.color);
  cairo_move_to(cr_, rect.left, TextTop(rect, height, style.valign));
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  g_object_unref(layout);
}

Rect Canvas::TextBounds(const Rect& rect, std::string_view text, const TextStyle& style) {
  if (text.empty() || rect.empty()) return {};
  PangoLayout* layout = MakeLayout(cr_, text, style, rect.width());
  PangoRectangle ink, logical;
  // Ink can overhang the logical box, as with italic glyphs, and the logical box can reach past
  // the ink, as with spaces. The union of both is returned, cut to the rect.
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  g_object_unref(layout);
  const int left = rect.left;
  // Placed with the same TextTop as DrawText, so the bounds match what is painted.
  const int top = static_cast<int>(TextTop(rect, logical.height, style.valign));
  const auto placed = [&](const PangoRectangle& r) {
    return Rect{left + r.x, top + r.y, left + r.x + r.width, top + r.y + r.height};
  };
  return placed(logical).Union(placed(ink)).Intersect(rect);
}

int Canvas::TextOffset(std::string_view text, size_t index, const TextStyle& style) {
  PangoLayout* layout = MakeLayout(cr_, text, style, 0);
  PangoRectangle position;
  pango_layout_index_to_pos(layout, static_cast<int>(std::min(index, text.size())), &position);
  g_object_unref(layout);
  return PANGO_PIXELS(position.x);
}

size_t Canvas::TextIndexAt(std::string_view text, int x, const TextStyle& style) {
  PangoLayout* layout = MakeLayout(cr_, text, style, 0);
  int index = 0, trailing = 0;
  // Pango gives the grapheme under x and, in trailing, whether x is nearer its right edge. Past
  // the middle of a two-byte é, for example, the result lands two bytes further on.
  pango_layout_xy_to_index(layout, x * PANGO_SCALE, 0, &index, &trailing);
  // Step over the trailing characters to the nearer edge.
  const char* p = text.data() + index;
  for (; trailing > 0 && p < text.data() + text.size(); --trailing) {
    p = g_utf8_next_char(p);
  }
  g_object_unref(layout);
  return static_cast<size_t>(p - text.data());
}

// The text is held as a string_view, so it must outlive the TextLine. The layout is unbounded like
// TextOffset's and is released in the destructor.
Canvas::TextLine::TextLine(Canvas& canvas, std::string_view text, const TextStyle& style)
    : cr_(canvas.cr_),
      text_(text),
      color_(style.color),
      valign_(style.valign),
      layout_(MakeLayout(canvas.cr_, text, style, 0)) {}

Canvas::TextLine::~TextLine() { g_object_unref(layout_); }

int Canvas::TextLine::Offset(size_t index) const {
  PangoRectangle position;
  pango_layout_index_to_pos(layout_, static_cast<int>(std::min(index, text_.size())), &position);
  return PANGO_PIXELS(position.x);
}

int Canvas::TextLine::Width() const { return Offset(text_.size()); }

void Canvas::TextLine::Draw(const Rect& rect) const {
  if (text_.empty() || rect.empty() || (color_ >> 24) == 0) return;
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout_, &width, &height);
  double y = rect.top;
  // Placement follows the same rules as TextTop, so a TextLine and DrawText in the same style
  // start at the same top.
  if (valign_ == VAlign::kCenter) {
    y = rect.top + (rect.height() - height) / 2.0;
  } else if (valign_ == VAlign::kBottom) {
    y = rect.bottom - height;
  }
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr_);
  SetColor(cr_, color_);
  cairo_move_to(cr_, rect.left, std::floor(y));
  pango_cairo_show_layout(cr_, layout_);
  cairo_restore(cr_);
}

void Canvas::Clip(const Rect& rect) {
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr_);
}

}  // namespace kit
