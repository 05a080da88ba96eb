#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include "kit/controls/control.h"
#include "kit/graphics/icon_file.h"
#include "kit/graphics/image_decode.h"
#include "kit/paint_manager.h"
#include "kit/resources/resources.h"

namespace {

// Every test here reads from this folder, so the checks follow the source tree and not an
// installed copy.
const std::string kResFolder = ORBWELD_SOURCE_DIR "/res";

// A file that cannot be opened gives an empty string, because the iterator range over a failed
// stream is empty.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ArtFiles, EveryImageTheWindowsNameIsThere) {
  kit::Resources resources;
  resources.UseFolder(kResFolder);
  // Group 1 captures a quoted value that ends in .png right before its closing quote, under any
  // attribute name: bkimage="bg.png" yields bg.png. A value such as "a.png?x" is not matched.
  const std::regex image(R"(="([^"]+\.png)\")");
  for (const char* skin : {"UISkinQuilldrop.xml", "UITips.xml", "UISkinCloseInfo.xml", "QLCListItem.xml"}) {
    const std::string text = ReadFile(kResFolder + "/" + skin);
    for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end; ++it) {
      EXPECT_TRUE(resources.Exists((*it)[1].str())) << skin << ": " << (*it)[1];
    }
  }
  // Set by the program rather than named in a skin.
  for (const char* language : {"de_DE", "en_US", "es_ES", "fr_FR", "id_ID", "ja_JP", "ko_KR", "pt_PT",
                               "th_TH", "zh_CN", "zh_TW"}) {
    // The name is built from the language code, so en_US looks for cpright-en_US.png.
    EXPECT_TRUE(resources.Exists(std::string("cpright-") + language + ".png")) << language;
  }
  EXPECT_TRUE(resources.Exists("mask_normal.png"));
  EXPECT_TRUE(resources.Exists("mask_large.png"));
}

// The first and last columns of an image that hold any ink.
struct InkColumns {
  // A value of -1 means no column held ink. A width of 0 means the image did not decode.
  int first = -1;
  int last = -1;
  int width = 0;
};

// Columns are scanned left to right. A column counts as ink as soon as any of its pixels has a
// non-zero alpha, the top byte of ARGB. first is set only once, while last moves to every later
// ink column.
InkColumns InkOf(const std::string& png) {
  InkColumns ink;
  const std::optional<kit::ArgbImage> image = kit::DecodeImageArgb(png);
  if (!image) return ink;
  ink.width = image->width;
  for (int x = 0; x < image->width; ++x) {
    for (int y = 0; y < image->height; ++y) {
      // Pixels are stored row by row, and the index is computed in size_t.
      if ((image->pixels[static_cast<size_t>(y) * image->width + x] >> 24) == 0) continue;
      if (ink.first < 0) ink.first = x;
      ink.last = x;
    }
  }
  return ink;
}

// The copyright line stands in the middle of the window in every language:
// its place is centred there and its glyphs in their image.
TEST(ArtFiles, TheCopyrightLineIsCentredInTheWindowInEveryLanguage) {
  kit::Resources resources;
  resources.UseFolder(kResFolder);
  kit::CPaintManagerUI manager;
  manager.SetResources(&resources);
  ASSERT_TRUE(manager.LoadSkin("UISkinQuilldrop.xml"));
  manager.SetDPI(100);
  manager.Render();
  const kit::CControlUI* line = manager.FindControl("ctrl_cpright");
  ASSERT_NE(line, nullptr);
  const kit::Rect place = line->GetPos();
  // Centred means the margins to both window edges are equal, so left + right equals the window
  // width. For example, 131 + 331 = 462 for a 462-wide window.
  EXPECT_EQ(place.left + place.right, manager.GetInitSize().cx) << "the place is centred in the window";
  for (const char* language :
       {"de_DE", "en_US", "es_ES", "fr_FR", "id_ID", "ja_JP", "ko_KR", "pt_PT", "th_TH", "zh_CN", "zh_TW"}) {
    const InkColumns ink = InkOf(ReadFile(kResFolder + "/cpright-" + language + ".png"));
    ASSERT_GE(ink.first, 0) << language << ": an image with a line in it";
    EXPECT_EQ(ink.width, place.width()) << language << ": drawn at its place's size";
    const int left_margin = ink.first;
    // Blank columns after the last ink column count as the right margin. With width 200 and last
    // 189, that margin is 10. A difference of 1 is allowed for an odd leftover column.
    const int right_margin = ink.width - 1 - ink.last;
    EXPECT_LE(std::abs(left_margin - right_margin), 1)
        << language << ": " << left_margin << " left, " << right_margin << " right";
  }
}

TEST(ArtFiles, ProgramIconHoldsA48AndA32PixelImage) {
  const std::string icon = ReadFile(ORBWELD_SOURCE_DIR "/app/icon.ico");
  for (int size : {48, 32}) {
    const auto image = kit::DecodeIcon(icon, size);
    ASSERT_TRUE(image.has_value()) << size;
    EXPECT_EQ(image->width, size);
    // Drawn, not blank: round corners, an opaque face, a white ring on it.
    const auto pixel = [&](int x, int y) { return image->pixels[y * size + x]; };
    // Three pixels are checked: the corner must be fully transparent, the centre fully opaque, and
    // a point left of centre opaque white. That point is at x = 24 - 12720/1000 = 12 for size 48,
    // and 16 - 8480/1000 = 8 for size 32.
    EXPECT_EQ(pixel(0, 0) >> 24, 0u) << size;
    EXPECT_EQ(pixel(size / 2, size / 2) >> 24, 0xFFu) << size;
    EXPECT_EQ(pixel(size / 2 - size * 265 / 1000, size / 2), 0xFFFFFFFFu) << size;
  }
  // The icon entries' own sizes: the file holds a 48 and a 32 pixel image.
  ASSERT_GE(icon.size(), 6u + 2 * 16u);
  // In the ICO layout the image count sits at byte 4, after which each 16-byte directory entry
  // begins with its width byte. The length check above covers 6 header bytes plus two such
  // entries, 38 bytes.
  EXPECT_EQ(static_cast<unsigned char>(icon[4]), 2);
  EXPECT_EQ(static_cast<unsigned char>(icon[6]), 48);
  EXPECT_EQ(static_cast<unsigned char>(icon[6 + 16]), 32);
}

}  // namespace
