#pragma once

#include <string>

#include "kit/graphics/geometry.h"

namespace kit {

// Keys the controls act on; the window layer maps the display's key codes.
enum class Key {
  kNone,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kBackspace,
  kDelete,
  kReturn,
  kTab,
  kEscape,
  kSpace,
  kA,
  kUp,
  kDown,
  kOther
};

enum Modifier : unsigned { kShift = 1, kControl = 2 };

// What the paint manager hands a control; points are client device pixels.
struct Event {
  enum class Type { kMouseEnter, kMouseLeave, kButtonDown, kButtonUp, kMouseMove, kKeyDown, kTextInput, kSetFocus, kKillFocus };
  Event() = default;
  Event(Type t, Point p = {}) : type(t), point(p) {}

  Type type = Type::kMouseMove;
  Point point;
  Key key = Key::kNone;
  unsigned modifiers = 0;
  std::string text;  // committed text of kTextInput, UTF-8
};

}  // namespace kit
