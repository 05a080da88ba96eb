/*
 * Checks app::CaptionHitTest with a table of cases. Each case gives a point, a caption rectangle
 * and the class name of the control under the point. The expected answer is kHitCaption only for
 * points inside the rectangle that lie over nothing or over one of three plain container classes.
 * Every other case expects kHitClient.
 */
#include "app/ui/caption_hit_test.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptionHitTest, OnlyEmptySpaceAndPlainContainersInTheCaptionDrag) {
  // A caption strip 462 wide and 40 high, starting at the window origin.
  const kit::Rect caption{0, 0, 462, 40};
  struct Case {
    kit::Point point;
    kit::Rect caption;
    const char* under;
    kit::LResult expected;
  };
  // The cases treat the rectangle as half-open: (0,0) is inside, while x = 462 and y = 40 are
  // outside. A point outside the strip stays client even over a container.
  const Case cases[] = {
      {{100, 10}, caption, "", kit::kHitCaption},
      {{100, 10}, caption, "ContainerUI", kit::kHitCaption},
      {{100, 10}, caption, "VerticalLayoutUI", kit::kHitCaption},
      {{100, 10}, caption, "HorizontalLayoutUI", kit::kHitCaption},
      {{440, 10}, caption, "ButtonUI", kit::kHitClient},
      {{100, 10}, caption, "LabelUI", kit::kHitClient},
      {{100, 10}, caption, "ControlUI", kit::kHitClient},
      // The rectangle's right and bottom edges lie outside it.
      {{462, 10}, caption, "", kit::kHitClient},
      {{100, 40}, caption, "", kit::kHitClient},
      {{0, 0}, caption, "", kit::kHitCaption},
      {{-1, 10}, caption, "", kit::kHitClient},
      {{100, 300}, caption, "HorizontalLayoutUI", kit::kHitClient},
      // A caption whose right edge is 0 holds no point at all.
      {{0, 0}, kit::Rect{0, 0, 0, 40}, "", kit::kHitClient},
      {{5, 5}, kit::Rect{0, 0, 0, 40}, "", kit::kHitClient},
  };
  for (const Case& c : cases) {
    // The failure message names the point and the class name, so the failing row can be found.
    EXPECT_EQ(app::CaptionHitTest(c.point, c.caption, c.under), c.expected)
        << c.point.x << "," << c.point.y << " over '" << c.under << "'";
  }
}

}  // namespace
