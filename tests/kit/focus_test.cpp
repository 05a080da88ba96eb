/*
 * Tests keyboard focus in the kit's paint manager on the UITestWindow.xml test skin and on an
 * inline check-box skin. It covers the Tab and Shift+Tab order, the keys that click the focused
 * control or the dialog's default and cancel buttons, and the pixels of the focus outline. The
 * KeyboardFocus fixture loads and renders the skin and registers a Recorder, so each notification
 * arrives as "type:name". Steps call Take to drop what earlier steps left. Pixel checks first copy
 * a rendered frame, then compare later frames with that copy.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/graphics/contrast.h"
#include "kit/paint_manager.h"
#include "kit/support/test_skin.h"

namespace {

using kit::CPaintManagerUI;
using kit::Key;

// Keeps each notification as its type and sender name, with "?" when there is no sender. Take
// hands the list over and empties it, so each check sees only what came after the last Take.
class Recorder : public kit::INotifyUI {
 public:
  void Notify(kit::Notification& n) override {
    seen.push_back(n.type + ":" + (n.sender != nullptr ? n.sender->GetName() : std::string("?")));
  }
  std::vector<std::string> Take() { return std::exchange(seen, {}); }
  std::vector<std::string> seen;
};

class KeyboardFocus : public ::testing::Test {
 protected:
  // The first Render lays the controls out, so GetPos gives the real rectangles that ClickAt and
  // the outline checks use.
  void SetUp() override {
    manager_.SetResources(&kit_test::TestSkin());
    ASSERT_TRUE(manager_.LoadSkin("UITestWindow.xml"));
    manager_.SetDPI(100);
    manager_.AddNotifier(&recorder_);
    manager_.Render();
  }
  kit::CControlUI* Find(const char* name) { return manager_.FindControl(name); }
  std::string FocusName() { return manager_.GetFocus() != nullptr ? manager_.GetFocus()->GetName() : "(none)"; }
  // The names the focus visits on `count` presses of Tab (Shift+Tab when backward).
  std::vector<std::string> Walk(int count, bool forward = true) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      // The modifier mask is 0 for Tab and kit::kShift for Shift+Tab.
      manager_.OnKeyDown(Key::kTab, forward ? 0u : unsigned{kit::kShift});
      names.push_back(FocusName());
    }
    return names;
  }
  void ClickAt(const char* name) {
    const kit::Rect& r = Find(name)->GetPos();
    // The centre of the control: a rect of 10,20,110,60 gives the point 60,40. The pointer moves
    // there before the press and release, as a real pointer would.
    const kit::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    manager_.OnMouseMove(p);
    manager_.OnButtonDown(p);
    manager_.OnButtonUp(p);
  }

  CPaintManagerUI manager_;
  Recorder recorder_;
};

TEST_F(KeyboardFocus, TabWalksTheReachableControlsInSkinOrderBothWaysAndWrapsAround) {
  const std::vector<std::string> order = {"ButtonMin",   "ButtonClose",     "txt_install_path", "ButtonBrowse",
                                          "CheckReadTx", "SSDlgOptNoLimit", "SSDlgOptLimit",    "btn_install"};
  std::vector<std::string> forward = order;
  forward.push_back("ButtonMin");
  // The order holds 8 names, so the 9th press lands on ButtonMin again, which shows the wrap.
  EXPECT_EQ(Walk(9), forward) << "btn_disabled is skipped; after the last comes the first";
  EXPECT_TRUE(recorder_.Take() == std::vector<std::string>{"killfocus:txt_install_path"})
      << "the edit reports losing the focus to Tab as it does to the pointer";

  // With no focus, the backward walk has no control to start from, so it must begin at the last
  // one.
  manager_.SetFocus(nullptr);
  const std::vector<std::string> backward(order.rbegin(), order.rend());
  EXPECT_EQ(Walk(8, /*forward=*/false), backward) << "without a focus Shift+Tab starts at the last";

  // Hidden, disabled and covered controls are not reached.
  Find("ButtonClose")->SetVisible(false);
  Find("ButtonBrowse")->SetEnabled(false);
  // From ButtonMin, two presses must pass over the hidden ButtonClose and the disabled
  // ButtonBrowse.
  manager_.SetFocus(Find("ButtonMin"));
  EXPECT_EQ(Walk(2), (std::vector<std::string>{"txt_install_path", "CheckReadTx"}));
  // While wnd_mask is visible, Tab leaves the focus on CheckReadTx.
  Find("wnd_mask")->SetVisible(true);
  EXPECT_EQ(Walk(1), std::vector<std::string>{"CheckReadTx"}) << "under an overlay nothing is reachable";
}

TEST_F(KeyboardFocus, AFocusedButtonTakesReturnAndSpaceAsAClickUnlessSomethingCoversIt) {
  struct Case {
    const char* focus;
    Key key;
    std::vector<std::string> notified;
  };
  // Selecting SSDlgOptLimit also deselects its partner option, so two selectchanged notifications
  // follow its click. The edit takes Return without any notification.
  const Case cases[] = {
      {"btn_install", Key::kReturn, {"click:btn_install"}},
      {"btn_install", Key::kSpace, {"click:btn_install"}},
      {"btn_install", Key::kEscape, {}},
      {"btn_install", Key::kLeft, {}},
      {"CheckReadTx", Key::kSpace, {"click:CheckReadTx", "selectchanged:CheckReadTx"}},
      {"SSDlgOptLimit",
       Key::kReturn,
       {"click:SSDlgOptLimit", "selectchanged:SSDlgOptLimit", "selectchanged:SSDlgOptNoLimit"}},
      {"txt_install_path", Key::kReturn, {}},
  };
  for (const Case& c : cases) {
    manager_.SetFocus(Find(c.focus));
    // This drops what SetFocus itself reported, such as the edit's killfocus, so only the key's
    // own notifications are compared.
    recorder_.Take();
    manager_.OnKeyDown(c.key);
    EXPECT_EQ(recorder_.Take(), c.notified) << c.focus << " key " << static_cast<int>(c.key);
  }

  manager_.SetFocus(Find("btn_install"));
  recorder_.Take();
  Find("wnd_mask")->SetVisible(true);
  manager_.OnKeyDown(Key::kReturn);
  EXPECT_TRUE(recorder_.Take().empty()) << "a button under an overlay is not pressed from the keyboard";
}

TEST_F(KeyboardFocus, ReturnAndEscapePressTheDialogsDefaultAndCancelButtons) {
  // The first name is the button that Return presses; the second is the one that Escape presses.
  manager_.SetDialogButtons("btn_install", "ButtonClose");
  manager_.SetFocus(Find("txt_install_path"));
  recorder_.Take();
  manager_.OnKeyDown(Key::kReturn);
  manager_.OnKeyDown(Key::kEscape);
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>{"click:btn_install", "click:ButtonClose"}));

  // The button the focus is on answers Return itself.
  manager_.SetFocus(Find("ButtonBrowse"));
  recorder_.Take();
  manager_.OnKeyDown(Key::kReturn);
  EXPECT_EQ(recorder_.Take(), std::vector<std::string>{"click:ButtonBrowse"});

  // A default button that cannot be clicked is not pressed either.
  manager_.SetFocus(nullptr);
  // Each of the three presses below must be ignored. Return hits a disabled default button. The
  // first Escape hits a cancel button under the mask. The last Escape comes when no dialog buttons
  // are named.
  Find("btn_install")->SetEnabled(false);
  manager_.OnKeyDown(Key::kReturn);
  Find("wnd_mask")->SetVisible(true);
  manager_.OnKeyDown(Key::kEscape);
  manager_.SetDialogButtons("", "");
  Find("wnd_mask")->SetVisible(false);
  manager_.OnKeyDown(Key::kEscape);
  EXPECT_TRUE(recorder_.Take().empty());
}

// Pixels that differ between two frames of the same size, as a bounding box.
kit::Rect ChangedArea(cairo_surface_t* a, cairo_surface_t* b) {
  // Reads both surfaces as 4-byte pixels with a's size and stride, so b must be an image of the
  // same size and format.
  const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
  const int stride = cairo_image_surface_get_stride(a);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  // The box starts inverted, with left at width and right at 0, so it stays empty unless some
  // pixel differs. An empty Rect is then returned.
  kit::Rect box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * stride + x * 4;
      if (*reinterpret_cast<const uint32_t*>(pa + at) == *reinterpret_cast<const uint32_t*>(pb + at)) continue;
      // Right and bottom are exclusive, hence the +1: a single changed pixel at 5,7 gives the box
      // 5,7,6,8.
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
  }
  return box.left < box.right ? box : kit::Rect{};
}

cairo_surface_t* Copy(cairo_surface_t* surface) {
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                                     cairo_image_surface_get_height(surface));
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, surface, 0, 0);
  // SOURCE replaces the copy's pixels, alpha included, instead of blending over them, so the copy
  // matches byte for byte.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The flush ensures that reading the copy's data directly sees every pixel cairo drew.
  cairo_surface_flush(copy);
  return copy;
}

TEST_F(KeyboardFocus, TheFocusOutlineIsDrawnInsideTheControlTabReachedAndGoesWithThePointer) {
  manager_.Render();
  cairo_surface_t* plain = Copy(manager_.GetSurface());
  const kit::Rect& button = Find("btn_install")->GetPos();

  // One Tab from SSDlgOptLimit reaches btn_install, so the focus comes from the keyboard, which is
  // what draws the outline.
  manager_.SetFocus(Find("SSDlgOptLimit"));
  Walk(1);
  ASSERT_EQ(FocusName(), "btn_install");
  manager_.Render();
  const kit::Rect outline = ChangedArea(plain, manager_.GetSurface());
  EXPECT_FALSE(outline.empty());
  // The outline sits 2 px inside each edge: for a button at 100,200,180,230 the changed area is
  // 102,202,178,228.
  EXPECT_EQ(outline, (kit::Rect{button.left + 2, button.top + 2, button.right - 2, button.bottom - 2}))
      << "the whole outline and nothing outside the button";

  // The pointer choosing a place (here one that takes no focus) ends the outline.
  ClickAt("title");
  manager_.Render();
  EXPECT_TRUE(ChangedArea(plain, manager_.GetSurface()).empty());
  cairo_surface_destroy(plain);
}

uint32_t FramePixel(cairo_surface_t* surface, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Steps y rows by the stride in bytes, then x 4-byte pixels, and masks off the top byte to keep
  // only the colour for the contrast test.
  return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x] & 0xFFFFFF;
}

kit::Rect Grown(const kit::Rect& r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Check boxes no larger than their mark: one in a row no taller than it on
// a light ground, one on a dark ground.
constexpr char kCheckBoxes[] = R"(<Window size="120,100">
  <VerticalLayout bkcolor="#FFF5F7FA" inset="20,20,20,0" childpadding="20">
    <HorizontalLayout height="16">
      <Option name="light" width="16" height="16" bkcolor="#FFFFFFFF" bordercolor="#FF9AA5B5" bordersize="1"/>
    </HorizontalLayout>
    <HorizontalLayout height="40" inset="12,12,0,0" bkcolor="#FF27303C">
      <Option name="dark" width="16" height="16" selected="true" selectedbkcolor="#FF1A6FC9" bordercolor="#FF9AA5B5" bordersize="1"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// The outline of a focused check box goes round its box, a pixel away, so
// the box's mark stays as it is; it stands out 3:1 from what it covers on a
// light and on a dark ground, and goes with the focus.
TEST(CheckBoxFocus, TheOutlineGoesRoundTheBoxAndStandsOutOnLightAndDarkGrounds) {
  for (const int scale : {100, 150}) {
    SCOPED_TRACE(scale);
    CPaintManagerUI manager;
    ASSERT_TRUE(manager.LoadSkinFromText(kCheckBoxes));
    manager.SetDPI(scale);
    manager.Render();
    cairo_surface_t* plain = Copy(manager.GetSurface());
    const int gap = manager.GetDPIObj().Scale(1);
    // The outline is at least 2 px wide, whatever the scale rounds to.
    const int width = std::max(2, manager.GetDPIObj().Scale(2));
    kit::Rect previous;
    for (const char* name : {"light", "dark"}) {
      SCOPED_TRACE(name);
      // The assert checks that successive Tabs reach light, then dark.
      manager.OnKeyDown(Key::kTab);
      ASSERT_EQ(manager.GetFocus(), manager.FindControl(name));
      manager.Render();
      cairo_surface_t* focused = manager.GetSurface();
      cairo_surface_flush(focused);
      const kit::Rect box = manager.FindControl(name)->GetPos();
      // The ring between inner and outer is where the outline must lie. A box of 20,20,36,36 with
      // gap 1 and width 2 gives inner 19..37 and outer 17..39, which leaves 484 − 324 = 160 ring
      // pixels.
      const kit::Rect inner = Grown(box, gap);
      const kit::Rect outer = Grown(box, gap + width);
      int ring = 0, unchanged_inside = 0, weak = 0;
      for (int y = outer.top; y < outer.bottom; ++y) {
        for (int x = outer.left; x < outer.right; ++x) {
          const uint32_t now = FramePixel(focused, x, y), before = FramePixel(plain, x, y);
          if (inner.Contains({x, y})) {
            unchanged_inside += now == before;
          } else {
            ++ring;
            // Each ring pixel must differ by at least 3:1 from the same pixel in the unfocused
            // frame.
            weak += kit::ContrastRatio(now, before) < 3.0;
          }
        }
      }
      EXPECT_EQ(unchanged_inside, inner.width() * inner.height()) << "the box and the pixel round it are untouched";
      EXPECT_EQ(weak, 0) << "of " << ring << " outline pixels, some stand out less than 3:1";
      if (!previous.empty()) {
        // When the focus moves from light to dark, no changed pixel may remain inside light's
        // outer rect.
        EXPECT_TRUE(ChangedArea(plain, focused).Intersect(previous).empty()) << "the last outline is gone";
      }
      previous = outer;
    }
    cairo_surface_destroy(plain);
  }
}

}  // namespace
