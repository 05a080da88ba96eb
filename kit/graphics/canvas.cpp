#include "kit/graphics/canvas.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "kit/graphics/image_store.h"

namespace kit {

void KeepLeakSuppressions();

namespace {

void SetColor(cairo_t* cr, Color color) {
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                        ((color >> 24) & 0xFF) / 255.0);
}

const FontSpec& DefaultFont() {
  static const FontSpec font;
  return font;
}

// A layout of `text` in the style's font, at the window's scale.
PangoLayout* MakeLayout(cairo_t* cr, std::string_view text, const TextStyle& style, int width) {
  KeepLeakSuppressions();
  PangoLayout* layout = pango_cairo_create_layout(cr);
  const FontSpec& font = style.font != nullptr ? *style.font : DefaultFont();
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.family.c_str());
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
  cairo_stroke_preserve(cr_);
  const double dash = 2.0 * width;
  cairo_set_dash(cr_, &dash, 1, 0);
  SetColor(cr_, 0xFF202020);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

bool Canvas::SetImageSource(const Rect& rect, std::string_view image_name) {
  if (cairo_surface_t* sized = images_.GetSized(image_name, rect.width(), rect.height())) {
    cairo_set_source_surface(cr_, sized, rect.left, rect.top);
    return true;
  }
  cairo_surface_t* image = images_.Get(image_name);
  if (image == nullptr) return false;
  // Too large for a resized copy: cairo scales the original while drawing.
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_matrix_t matrix;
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
  cairo_translate(cr_, rect.left + rect.width() / 2.0, rect.top + rect.height() / 2.0);
  cairo_scale(cr_, rect.width() / 2.0, rect.height() / 2.0);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr_);
  cairo_fill(cr_);
  return true;
}

void Canvas::DrawText(const Rect& rect, std::string_view text, const TextStyle& style) {
  if (text.empty() || rect.empty() || (style.color >> 24) == 0) return;
  PangoLayout* layout = MakeLayout(cr_, text, style, rect.width());
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  double y = rect.top;
  if (style.valign == VAlign::kCenter) {
    y = rect.top + (rect.height() - height) / 2.0;
  } else if (style.valign == VAlign::kBottom) {
    y = rect.bottom - height;
  }
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr_);
  SetColor(cr_, style.color);
  cairo_move_to(cr_, rect.left, std::floor(y));
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  g_object_unref(layout);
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
  pango_layout_xy_to_index(layout, x * PANGO_SCALE, 0, &index, &trailing);
  // Step over the trailing characters to the nearer edge.
  const char* p = text.data() + index;
  for (; trailing > 0 && p < text.data() + text.size(); --trailing) {
    p = g_utf8_next_char(p);
  }
  g_object_unref(layout);
  return static_cast<size_t>(p - text.data());
}

void Canvas::Clip(const Rect& rect) {
  cairo_rectangle(cr_, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr_);
}

}  // namespace kit
