/*
 * Checks where layout containers place their children and how they rescale. Each table case builds
 * a window skin of 200 by 100 skin units around a root layout, sets the scale, renders once and
 * compares each named child's rectangle in device pixels. The last test changes a loaded skin by
 * code and by attribute, and expects each change to show after the next Render.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/controls/container.h"
#include "kit/paint_manager.h"

namespace {

using kit::CPaintManagerUI;
using kit::Rect;

// One table row: a label for the reader, the child XML, the root element with optional attributes,
// the scale in percent and the rectangle expected for each named child.
struct LayoutCase {
  const char* what;
  const char* children;  // inside a layout of 200 x 100 (skin units)
  const char* layout;    // "VerticalLayout", "HorizontalLayout" or "Container"
  int scale;
  std::vector<std::pair<const char*, Rect>> expected;  // device pixels
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesChildren) {
  const LayoutCase& c = GetParam();
  const std::string layout = c.layout;
  // The closing tag must drop the attributes, so only the first word is kept: "HorizontalLayout
  // childpadding=\"10\"" closes as "</HorizontalLayout>".
  const std::string kind = layout.substr(0, layout.find(' '));
  const std::string xml = "<Window size=\"200,100\"><" + layout + " name=\"root\">" + c.children + "</" + kind +
                          "></Window>";
  CPaintManagerUI manager;
  ASSERT_TRUE(manager.LoadSkinFromText(xml));
  // The scale is set after loading and before the first Render. At 150 the 200 by 100 window lays
  // out in 300 by 150.
  manager.SetDPI(c.scale);
  manager.Render();
  for (const auto& [name, rect] : c.expected) {
    SCOPED_TRACE(name);
    kit::CControlUI* control = manager.FindControl(name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetPos(), rect) << "got " << control->GetPos().left << "," << control->GetPos().top << ","
                                       << control->GetPos().right << "," << control->GetPos().bottom;
  }
}

// Worked rows: three stretched children share 100 as 34, 33, 33, with the extra pixel first. In
// the row "150 percent rounds half away from zero", 3 scales to 4.5 and becomes 5, and 5 scales to
// 7.5 and becomes 8, so b spans 5 to 13. At 200 the float pos 10 plus inset 3 becomes 20 + 6 = 26.
// Fixed widths of 150 + 150 overflow 200: b gets zero width at 150 and c ends at 300.
const LayoutCase kCases[] = {
    {"fixed and stretched share the height", R"(<Control name="a" height="20"/><Control name="b"/><Control name="c"/>)",
     "VerticalLayout", 100, {{"a", {0, 0, 200, 20}}, {"b", {0, 20, 200, 60}}, {"c", {0, 60, 200, 100}}}},
    {"uneven rest goes to the first stretched",
     R"(<Control name="a"/><Control name="b"/><Control name="c"/>)", "VerticalLayout", 100,
     {{"a", {0, 0, 200, 34}}, {"b", {0, 34, 200, 67}}, {"c", {0, 67, 200, 100}}}},
    {"hidden children take no room",
     R"(<Control name="a" height="30"/><Control name="h" height="50" visible="false"/><Control name="b"/>)",
     "VerticalLayout", 100, {{"a", {0, 0, 200, 30}}, {"b", {0, 30, 200, 100}}}},
    {"padding surrounds a child and fixed width keeps left",
     R"(<Control name="a" height="20" width="50" padding="5,4,0,6"/><Control name="b" padding="10,0,10,0"/>)",
     "VerticalLayout", 100, {{"a", {5, 4, 55, 24}}, {"b", {10, 30, 190, 100}}}},
    {"horizontal with child padding",
     R"(<Control name="a" width="40"/><Control name="b"/><Control name="c" width="40"/>)",
     "HorizontalLayout childpadding=\"10\"", 100,
     {{"a", {0, 0, 40, 100}}, {"b", {50, 0, 150, 100}}, {"c", {160, 0, 200, 100}}}},
    {"fixed sizes larger than the room leave stretched children empty",
     R"(<Control name="a" width="150"/><Control name="b"/><Control name="c" width="150"/>)", "HorizontalLayout", 100,
     {{"a", {0, 0, 150, 100}}, {"b", {150, 0, 150, 100}}, {"c", {150, 0, 300, 100}}}},
    {"container stacks children and floats by pos",
     R"(<Control name="a"/><Control name="b" width="20" height="10" padding="3,3,0,0"/><Control name="f" float="true" pos="50,10,70,30"/>)",
     "Container inset=\"5,5,5,5\"", 100, {{"a", {5, 5, 195, 95}}, {"b", {8, 8, 28, 18}}, {"f", {55, 15, 75, 35}}}},
    {"150 percent scales sizes and paddings",
     R"(<Control name="a" height="20" padding="4,2,0,0"/><Control name="b"/>)", "VerticalLayout", 150,
     {{"a", {6, 3, 300, 33}}, {"b", {0, 33, 300, 150}}}},
    {"200 percent scales floats and insets",
     R"(<Control name="f" float="true" pos="10,10,30,20"/><Control name="a" width="25"/>)",
     "HorizontalLayout inset=\"3,0,0,0\"", 200, {{"f", {26, 20, 66, 40}}, {"a", {6, 0, 56, 200}}}},
    {"150 percent rounds half away from zero",
     R"(<Control name="a" width="3"/><Control name="b" width="5"/>)", "HorizontalLayout", 150,
     {{"a", {0, 0, 5, 150}}, {"b", {5, 0, 13, 150}}}},
};

// Test names take the row index, since the labels hold spaces.
INSTANTIATE_TEST_SUITE_P(Table, Layout, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Padding is given as left, top, right, bottom. A bottom padding of 10 under a fixed height of 50
// starts b at 60, and a height of 30 set later starts it at 40.
TEST(LayoutUpdate, VisibilityAndSizeChangesLayOutAgain) {
  CPaintManagerUI manager;
  ASSERT_TRUE(manager.LoadSkinFromText(
      R"(<Window size="100,100"><VerticalLayout><Control name="a" height="20"/><Control name="b"/></VerticalLayout></Window>)"));
  manager.Render();
  kit::CControlUI* a = manager.FindControl("a");
  kit::CControlUI* b = manager.FindControl("b");
  a->SetVisible(false);
  manager.Render();
  EXPECT_EQ(b->GetPos(), (Rect{0, 0, 100, 100}));
  a->SetVisible(true);
  a->SetFixedHeight(50);
  manager.Render();
  EXPECT_EQ(b->GetPos(), (Rect{0, 50, 100, 100}));
  a->SetPadding({0, 0, 0, 10});
  manager.Render();
  EXPECT_EQ(b->GetPos(), (Rect{0, 60, 100, 100}));
  EXPECT_TRUE(a->SetAttribute("height", "30"));  // attributes set at run time count too
  // A failed attribute returns false and leaves the height at 30, which the last check relies on.
  EXPECT_FALSE(a->SetAttribute("height", "tall"));
  EXPECT_FALSE(a->SetAttribute("no-such-attribute", "1"));
  manager.Render();
  EXPECT_EQ(b->GetPos(), (Rect{0, 40, 100, 100}));
}

}  // namespace
