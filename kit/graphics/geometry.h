/*
 * Plain value types for positions, sizes and rectangles with exclusive right and bottom edges,
 * plus a colour packed into one 32-bit word. Equality is member-wise for each type, and no method
 * clamps or checks its values.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace kit {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  bool operator==(const Size&) const = default;
};

// Right and bottom are exclusive, as in every rectangle of the kit.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  // A rectangle with zero or negative width or height is empty; for example {5, 0, 5, 10} is 0
  // wide and contains no point.
  bool empty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // Empty rectangles never intersect anything. The strict comparisons mean rectangles that only
  // share an edge, such as {0, 0, 10, 10} and {10, 0, 20, 10}, do not intersect.
  bool Intersects(const Rect& o) const {
    return !empty() && !o.empty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  // An empty side is ignored, so it never stretches the result out to its own corner.
  Rect Union(const Rect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  Rect Intersect(const Rect& o) const {
    // Disjoint inputs give a zero Rect rather than an inverted one, so callers can still test
    // empty().
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    return r.empty() ? Rect{} : r;
  }
  bool operator==(const Rect&) const = default;
};

// 0xAARRGGBB; a fully transparent colour draws nothing.
using Color = uint32_t;

}  // namespace kit
