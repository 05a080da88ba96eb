#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kit/controls/attribute_table.h"
#include "kit/controls/event.h"
#include "kit/graphics/canvas.h"
#include "kit/graphics/geometry.h"

namespace kit {

class CPaintManagerUI;

// The base of every control: a named rectangle in its window's tree with
// the attributes every skin element may carry. Sizes, paddings and float
// positions are kept in 96-DPI skin units; GetPos() is in device pixels.
class CControlUI {
 public:
  CControlUI() = default;
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // The class name a caller may test ("ControlUI", "ContainerUI", ...).
  virtual std::string_view GetClass() const { return "ControlUI"; }

  CPaintManagerUI* GetManager() const { return manager_; }
  CControlUI* GetParent() const { return parent_; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

  // This control or the first one below it (tree order) with the name.
  virtual CControlUI* FindSubControl(std::string_view name);
  // The deepest visible control containing `point` (device pixels), this one
  // included; later children lie above earlier ones.
  virtual CControlUI* FindControlAt(Point point);

  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  const std::string& GetText() const { return text_; }
  virtual void SetText(std::string text);
  const std::string& GetToolTip() const { return tooltip_; }
  void SetToolTip(std::string tooltip) { tooltip_ = std::move(tooltip); }

  Color GetBkColor() const { return bk_color_; }
  void SetBkColor(Color color);
  const std::string& GetBkImage() const { return bk_image_; }
  void SetBkImage(std::string image_name);
  void SetBorderColor(Color color);
  void SetBorderSize(int size);

  int GetFixedWidth() const { return fixed_width_; }
  void SetFixedWidth(int width);
  int GetFixedHeight() const { return fixed_height_; }
  void SetFixedHeight(int height);
  const Rect& GetPadding() const { return padding_; }
  void SetPadding(const Rect& padding);
  bool IsFloat() const { return float_; }
  void SetFloat(bool is_float);
  const Rect& GetFloatPos() const { return float_pos_; }
  void SetFloatPos(const Rect& pos);

  const Rect& GetPos() const { return pos_; }
  // Places the control at `rect` (device pixels); containers lay out their
  // children inside it.
  virtual void SetPos(const Rect& rect);

  // Sets one skin attribute by name, also at run time (the window is laid
  // out and painted again); false for a name or value it does not know (the
  // attribute is then ignored).
  bool SetAttribute(std::string_view name, std::string_view value);
  // True when this kind of control has an attribute of that name.
  bool HasAttribute(std::string_view name) const;

  // Gives this control the keyboard focus of its window.
  void SetFocus();

  // Input: controls that take pointer events, or the keyboard focus.
  virtual bool WantsMouse() const { return false; }
  virtual bool IsFocusable() const { return false; }
  // Reached with Tab and Shift+Tab (the window goes through its tab stops in
  // skin order); a button one takes Return and Space as a click.
  virtual bool IsTabStop() const { return IsFocusable(); }
  // Takes typed text when it has the focus (through the input method).
  virtual bool TakesText() const { return false; }
  virtual void DoEvent(const Event& event);

  // Paints the control's part of `dirty` (device pixels).
  virtual void Paint(Canvas& canvas, const Rect& dirty);
  // The outline that shows where the keyboard focus is, after Tab took it
  // there: a dashed line round FocusRect. The window draws it over the
  // whole tree, so that an outline outside its control is not cut off by
  // the control's row; FocusBounds is the area it may cover.
  virtual void PaintFocus(Canvas& canvas);
  virtual Rect FocusBounds() const { return pos_.Union(FocusRect()); }

  // Asks for this control's rectangle to be painted again.
  void Invalidate();
  // Asks for the window's layout to be computed again (size or visibility).
  void NeedUpdate();

 protected:
  // The attributes of this kind. A kind that adds attributes overrides it
  // with a table whose base is its base kind's table.
  virtual const AttributeTable& Attributes() const;
  virtual void PaintBackground(Canvas& canvas);
  virtual void PaintContent(Canvas& canvas);
  void PaintBorder(Canvas& canvas);
  // The rectangle PaintFocus's dashed line goes round: just inside the control.
  virtual Rect FocusRect() const;
  int FocusLineWidth() const;
  int Scale(int value) const;
  // False when a receiver ended the window: this control is gone then, and
  // the caller must return at once.
  bool Notify(std::string_view type, uintptr_t wparam = 0, intptr_t lparam = 0);

 private:
  CPaintManagerUI* manager_ = nullptr;
  CControlUI* parent_ = nullptr;
  std::string name_;
  std::string text_;
  std::string tooltip_;
  bool visible_ = true;
  bool enabled_ = true;
  Color bk_color_ = 0;
  std::string bk_image_;
  Color border_color_ = 0;
  int border_size_ = 0;
  int fixed_width_ = 0;
  int fixed_height_ = 0;
  Rect padding_;
  bool float_ = false;
  Rect float_pos_;
  Rect pos_;
};

}  // namespace kit
