#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/controls/control.h"
#include "kit/graphics/canvas.h"

class TiXmlElement;

namespace kit {

class CPaintManagerUI;

// What a window skin file describes.
struct WindowSkin {
  struct Font {
    int id = 0;
    FontSpec spec;
    bool is_default = false;
  };
  Size size;
  Rect caption;
  Size min_info;
  Size round_corner;
  std::vector<Font> fonts;
  std::unique_ptr<CControlUI> root;
};

// Builds controls from skin XML. A window skin has the root element
// "Window" (attributes size, caption, mininfo, roundcorner) holding "Font"
// elements (id, name, size in 96-DPI pixels from 1 to kLargestFontSize, bold,
// underline, italic, default) and one root control. Control elements are named by kind: Control, Container,
// VerticalLayout, HorizontalLayout, Label, Text, Button, Option, Edit,
// Progress, List, CircleImage, WebBrowser; their attributes are the
// controls' own (each control class declares its table of them). "textid"
// and "tooltipid" take the text from the language table. Unknown elements
// are skipped with everything inside them. An attribute the element does
// not have, or a value that cannot be read, is reported on the debug output
// with its element ("[kit] skin element <Button name="ok">: unknown
// attribute ...") and ignored.
class SkinBuilder {
 public:
  explicit SkinBuilder(CPaintManagerUI& manager) : manager_(manager) {}

  std::optional<WindowSkin> BuildWindow(std::string_view xml);
  // A control tree whose root element is a control (or a window skin, whose
  // root control is taken).
  std::unique_ptr<CControlUI> BuildControl(std::string_view xml);

 private:
  std::unique_ptr<CControlUI> Build(const TiXmlElement& element);

  CPaintManagerUI& manager_;
};

// A new control of a skin element's kind; null for an unknown kind.
std::unique_ptr<CControlUI> CreateControl(std::string_view kind);

}  // namespace kit
