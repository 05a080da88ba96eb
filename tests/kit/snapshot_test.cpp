/*
 * Renders the test window from the shared skin and compares it with golden PNGs at scales 100 and
 * 150. Another test checks that a second render after a change repaints only the changed area yet
 * matches a fresh full render, and a third checks that SaveSnapshot writes the rendered pixels.
 * PrepareTestWindow must run before Render: it sets the resources, loads the window, applies the
 * scale and fills the list and option state.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/golden_image.h"
#include "common/temp_folder.h"
#include "kit/controls/edit.h"
#include "kit/controls/progress.h"
#include "kit/paint_manager.h"
#include "kit/support/test_skin.h"

namespace {

// ORBWELD_SOURCE_DIR is a string macro joined to the literal at compile time.
const std::string kGoldenFolder = ORBWELD_SOURCE_DIR "/tests/kit/golden/";

// The test window in a fixed state that shows every kind of control.
void PrepareTestWindow(kit::CPaintManagerUI& manager, int scale) {
  manager.SetResources(&kit_test::TestSkin());
  ASSERT_TRUE(manager.LoadSkin("UITestWindow.xml"));
  // The scale is in percent: 150 makes the 400-pixel-wide window 600 pixels wide.
  manager.SetDPI(scale);
  kit_test::FillTestWindow(manager);
}

class Snapshot : public ::testing::TestWithParam<int> {};

TEST_P(Snapshot, MatchesGolden) {
  kit::CPaintManagerUI manager;
  PrepareTestWindow(manager, GetParam());
  manager.Render();
  ASSERT_NE(manager.GetSurface(), nullptr);
  // Surface width follows the scale: 400 at 100 and 600 at 150.
  EXPECT_EQ(cairo_image_surface_get_width(manager.GetSurface()), 400 * GetParam() / 100);
  std::string detail;
  EXPECT_TRUE(MatchesGolden(manager.GetSurface(),
                                      kGoldenFolder + "test_window_" + std::to_string(GetParam()) + ".png", &detail))
      << detail;
}

// The name generator gives the cases the names scale100 and scale150.
INSTANTIATE_TEST_SUITE_P(Scales, Snapshot, ::testing::Values(100, 150),
                         [](const auto& info) { return "scale" + std::to_string(info.param); });

// Painting only what changed must give the same picture as painting it all.
TEST(SnapshotUpdate, PartialRepaintEqualsFullPaint) {
  kit::CPaintManagerUI changed;
  PrepareTestWindow(changed, 100);
  changed.Render();
  auto* progress = dynamic_cast<kit::CProgressUI*>(changed.FindControl("ProgressUI1"));
  progress->SetValue(77);
  changed.FindControl("TextUIPercent")->SetText("77.0%");
  // Render returns the rect it painted on this call.
  const kit::Rect painted = changed.Render();
  // The painted area must be under a quarter of 400 by 300, that is 30000 pixels.
  EXPECT_LT(painted.width() * painted.height(), 400 * 300 / 4) << "only the changed part is painted";
  // Rendering again with nothing changed paints an empty rect.
  EXPECT_EQ(changed.Render(), kit::Rect{}) << "nothing changed, nothing painted";

  kit::CPaintManagerUI fresh;
  PrepareTestWindow(fresh, 100);
  // fresh gets the same changes before its first render, so its picture comes from one full paint.
  dynamic_cast<kit::CProgressUI*>(fresh.FindControl("ProgressUI1"))->SetValue(77);
  fresh.FindControl("TextUIPercent")->SetText("77.0%");
  fresh.Render();

  const TempFolder temp;
  const std::string path = temp.Path("partial_fresh.png");
  ASSERT_EQ(cairo_surface_write_to_png(fresh.GetSurface(), path.c_str()), CAIRO_STATUS_SUCCESS);
  // Tolerance 0: every channel of every pixel must match.
  const ImageDifference difference = CompareWithPng(changed.GetSurface(), path, 0);
  EXPECT_TRUE(difference.comparable);
  EXPECT_EQ(difference.differing_share, 0.0) << difference.detail;
}

TEST(SnapshotFile, SaveSnapshotWritesAPng) {
  kit::CPaintManagerUI manager;
  PrepareTestWindow(manager, 100);
  const TempFolder temp;
  const std::string path = temp.Path("snapshot.png");
  ASSERT_TRUE(manager.SaveSnapshot(path));
  // A zero-tolerance match with the manager's surface shows the file holds exactly the rendered
  // pixels.
  const ImageDifference difference = CompareWithPng(manager.GetSurface(), path, 0);
  EXPECT_EQ(difference.differing_share, 0.0);
  // A path inside a missing folder makes SaveSnapshot return false.
  EXPECT_FALSE(manager.SaveSnapshot("/nonexistent-folder/x.png"));
}

}  // namespace
