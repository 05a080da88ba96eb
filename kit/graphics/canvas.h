#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

#include "kit/graphics/geometry.h"

typedef struct _PangoLayout PangoLayout;

namespace kit {

class ImageStore;

// A font of the skin's table; the size is in 96-DPI pixels.
struct FontSpec {
  std::string family = "Noto Sans CJK SC";
  int size = 12;
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kCenter, kBottom };

struct TextStyle {
  const FontSpec* font = nullptr;
  Color color = 0xFF000000;
  HAlign align = HAlign::kLeft;
  VAlign valign = VAlign::kCenter;
  bool wrap = false;        // break lines at words, else one line with an ellipsis
  int scale_percent = 100;  // the window's DPI scale, applied to the font size
};

// Drawing on a cairo context in device pixels, with the window's images.
class Canvas {
 public:
  Canvas(cairo_t* cr, ImageStore& images) : cr_(cr), images_(images) {}

  cairo_t* cairo() const { return cr_; }
  ImageStore& images() const { return images_; }

  void FillRect(const Rect& rect, Color color);
  void StrokeRect(const Rect& rect, Color color, int width);
  // A dashed outline that shows on light and dark backgrounds alike: dark
  // dashes over a light line.
  void StrokeFocusRect(const Rect& rect, int width);
  // A solid ring `width` wide just inside `outer`, dark or light, whichever
  // contrasts more with what is already drawn where the ring goes (at least
  // 4:1 against any plain colour).
  void StrokeContrastingRing(const Rect& outer, int width);
  // The image stretched over `rect`; false when it cannot be had.
  bool DrawImage(const Rect& rect, std::string_view image_name);
  // The image stretched over `rect` and clipped to the ellipse inside it.
  bool DrawImageInEllipse(const Rect& rect, std::string_view image_name);
  void DrawText(const Rect& rect, std::string_view text, const TextStyle& style);
  // What DrawText covers of `rect`: the extent of the text's lines and the
  // ink of its glyphs, whichever reaches further; empty for no text.
  Rect TextBounds(const Rect& rect, std::string_view text, const TextStyle& style);
  // The x offset of byte `index` of a one-line text from the text's left edge.
  int TextOffset(std::string_view text, size_t index, const TextStyle& style);
  // The byte index of the character edge nearest to x (from the left edge).
  size_t TextIndexAt(std::string_view text, int x, const TextStyle& style);

  // One line of text laid out once, for a control that measures it and draws
  // it in the same paint (an edit: its caret, selection and text).
  class TextLine {
   public:
    TextLine(Canvas& canvas, std::string_view text, const TextStyle& style);
    ~TextLine();
    TextLine(const TextLine&) = delete;
    TextLine& operator=(const TextLine&) = delete;

    // The x offset of byte `index` from the line's left edge.
    int Offset(size_t index) const;
    int Width() const;
    // Draws the line from the left edge of `rect`, placed vertically as the
    // style says and clipped to `rect`.
    void Draw(const Rect& rect) const;

   private:
    cairo_t* cr_;
    std::string_view text_;
    Color color_;
    VAlign valign_;
    PangoLayout* layout_;
  };

  void Save() { cairo_save(cr_); }
  void Restore() { cairo_restore(cr_); }
  void Clip(const Rect& rect);

 private:
  // The image, stretched over `rect`, as the source of the next fill.
  bool SetImageSource(const Rect& rect, std::string_view image_name);
  // The mean relative luminance of what is drawn in `outer` outside `inner`.
  double MeanLuminance(const Rect& outer, const Rect& inner) const;

  cairo_t* cr_;
  ImageStore& images_;
};

}  // namespace kit
