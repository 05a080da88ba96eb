/*
 * Checks the layout record that a headless window writes when kLayoutFileVariable names a file.
 * After each painted frame, the file holds one tab-separated window line per live window, giving
 * its caption and geometry, followed by one control line per named control. ReadRecord splits the
 * file into fields, and ControlsOf and Captions pick out one window's controls or every caption.
 * The fixture sets headless mode and the variable before each test and clears both after it. Tests
 * wait for the record by pumping events while rereading the file, since it changes only as frames
 * are painted.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "kit/support/test_window.h"
#include "kit/window/layout_report.h"
#include "kit/window/x11_display.h"

namespace {

using kit_test::PumpUntil;
using kit_test::TestWindow;

// One record line split at its tabs.
using Fields = std::vector<std::string>;

// Rereads the whole file on each call, so the caller sees the latest frame written.
std::vector<Fields> ReadRecord(const std::string& path) {
  std::vector<Fields> lines;
  std::istringstream in(ReadFileBytes(path));
  for (std::string line; std::getline(in, line);) {
    Fields fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// The control lines of the window with `caption`, by control name.
std::map<std::string, Fields> ControlsOf(const std::vector<Fields>& record, const std::string& caption) {
  std::map<std::string, Fields> controls;
  bool inside = false;
  // Each window line switches the flag, so control lines count only under the window whose caption
  // matches, and lines before any window line are ignored. A later line for the same name replaces
  // the earlier one.
  for (const Fields& line : record) {
    if (line.at(0) == "window") inside = line.at(1) == caption;
    else if (inside) controls[line.at(1)] = line;
  }
  return controls;
}

std::vector<std::string> Captions(const std::vector<Fields>& record) {
  std::vector<std::string> captions;
  for (const Fields& line : record) {
    if (line.at(0) == "window") captions.push_back(line.at(1));
  }
  return captions;
}

class LayoutReport : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::SetHeadless(true);
    path_ = folder_.Path("layout.txt");
    setenv(kit::kLayoutFileVariable, path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(kit::kLayoutFileVariable);
    kit::SetHeadless(false);
  }

  // Pumps until the record holds what `check` wants.
  bool RecordShows(const std::function<bool(const std::vector<Fields>&)>& check) {
    // Returns false if check still fails when PumpUntil's limit of 2000 runs out.
    return PumpUntil([&] { return check(ReadRecord(path_)); }, 2000);
  }

  TempFolder folder_;
  std::string path_;
};

TEST_F(LayoutReport, EveryPaintedFrameRecordsTheNamedControlsWhereAndHowTheyAre) {
  TestWindow window("UITestWindow.xml");
  ASSERT_NE(window.Create(nullptr, "Orbweld Downloader", kit::kStyleVisible, 0, 30, 40), nullptr);
  ASSERT_TRUE(RecordShows([](const auto& r) { return ControlsOf(r, "Orbweld Downloader").count("btn_install"); }));

  std::vector<Fields> record = ReadRecord(path_);
  ASSERT_EQ(record.front(), (Fields{"window", "Orbweld Downloader", "30", "40", "430", "380"}));
  std::map<std::string, Fields> controls = ControlsOf(record, "Orbweld Downloader");
  const kit::Rect pos = window.manager().FindControl("btn_install")->GetPos();
  // Control fields are the kind, name and class, the four edges of the position, the shown,
  // enabled and selected flags, and the text: eleven in all.
  EXPECT_EQ(controls["btn_install"], (Fields{"control", "btn_install", "ButtonUI", std::to_string(pos.left),
                                             std::to_string(pos.top), std::to_string(pos.right),
                                             std::to_string(pos.bottom), "1", "1", "0", "Install"}));
  // shown, enabled, selected
  const struct {
    const char* name;
    Fields state;
  } states[] = {
      {"TextUserProError", {"0", "1", "0"}},  // hidden by the skin
      {"btn_disabled", {"1", "0", "0"}},
      {"SSDlgOptNoLimit", {"1", "1", "1"}},
      {"SSDlgOptLimit", {"1", "1", "0"}},
  };
  for (const auto& c : states) {
    ASSERT_EQ(controls[c.name].size(), 11u) << c.name;
    // Fields 7 to 9 are the three flags.
    EXPECT_EQ(Fields(controls[c.name].begin() + 7, controls[c.name].begin() + 10), c.state) << c.name;
  }

  // A change is in the next frame: texts keep their tabs and line ends
  // escaped, and a control inside a hidden container counts as hidden.
  window.manager().FindControl("TextUIInfo")->SetText("a\tb\nc\\d");
  window.manager().FindControl("caption_bar")->SetVisible(false);
  ASSERT_TRUE(RecordShows([](const auto& r) {
    // Field 7 of ButtonMin turning to 0 shows that a frame after both changes has been written.
    return ControlsOf(r, "Orbweld Downloader")["ButtonMin"].at(7) == "0";
  }));
  controls = ControlsOf(ReadRecord(path_), "Orbweld Downloader");
  EXPECT_EQ(controls["TextUIInfo"].back(), "a\\tb\\nc\\\\d");
  // The control's own flag stays set; only the record folds in the hidden container.
  EXPECT_TRUE(window.manager().FindControl("ButtonMin")->IsVisible());

  // Each live window has its own part; a destroyed one leaves the record.
  {
    TestWindow second("UITestWindow.xml");
    ASSERT_NE(second.Create(nullptr, "second", kit::kStyleVisible, 0), nullptr);
    ASSERT_TRUE(RecordShows([](const auto& r) { return Captions(r).size() == 2; }));
    EXPECT_EQ(Captions(ReadRecord(path_)), (std::vector<std::string>{"Orbweld Downloader", "second"}));
  }
  EXPECT_EQ(Captions(ReadRecord(path_)), std::vector<std::string>{"Orbweld Downloader"});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1)
      << "no temporary copy stays behind";
}

TEST_F(LayoutReport, NothingIsWrittenWithoutTheVariable) {
  unsetenv(kit::kLayoutFileVariable);
  TestWindow window("UITestWindow.xml");
  ASSERT_NE(window.Create(nullptr, "Orbweld Downloader", kit::kStyleVisible, 0), nullptr);
  kit::CControlUI* install = window.manager().FindControl("btn_install");
  ASSERT_TRUE(PumpUntil([&] { return !install->GetPos().empty(); }, 2000));
  // Pumps a little longer with a predicate that never holds, so any frame that would write the
  // record has time to do so.
  PumpUntil([] { return false; }, 50);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
