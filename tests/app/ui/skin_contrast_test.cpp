#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include "kit/graphics/contrast.h"

namespace {

const std::string kContrastResFolder = ORBWELD_SOURCE_DIR "/res";

std::string ReadSkinText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string SkinAttribute(const std::string& attributes, const std::string& name) {
  std::smatch match;
  const std::regex pattern("(^|\\s)" + name + "=\"([^\"]*)\"");
  return std::regex_search(attributes, match, pattern) ? match[2].str() : std::string();
}

// A skin colour "#AARRGGBB" that covers what lies under it; nothing for a
// missing or translucent one (its look depends on what is below).
std::optional<uint32_t> OpaqueColour(const std::string& text) {
  if (text.size() != 9 || text[0] != '#') return std::nullopt;
  const uint32_t argb = static_cast<uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16));
  if ((argb >> 24) != 0xFF) return std::nullopt;
  return argb & 0xFFFFFF;
}

using kit::ContrastRatio;

TEST(SkinContrast, ContrastRatioMatchesKnownPairs) {
  EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0x000000), 21.0, 0.01);
  EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0x3A8EE6), 3.39, 0.01);  // the blue the buttons had
  EXPECT_NEAR(ContrastRatio(0x777777, 0xFFFFFF), 4.48, 0.01);
}

// A button's text is read on its own background in every state a player
// sees it in (normal, under the pointer, pressed): each pair reaches 4.5:1,
// the contrast of normal-sized text. Disabled buttons are exempt.
TEST(SkinContrast, EveryButtonTextReachesFourAndAHalfToOneInEachState) {
  const std::regex button(R"(<(Button|Option)\s([^>]*)>)");
  int checked = 0;
  for (const char* skin : {"UISkinQuilldrop.xml", "UITips.xml", "UISkinCloseInfo.xml"}) {
    const std::string text = ReadSkinText(kContrastResFolder + "/" + skin);
    for (std::sregex_iterator it(text.begin(), text.end(), button), end; it != end; ++it) {
      const std::string attributes = (*it)[2].str();
      if (SkinAttribute(attributes, "textid").empty()) continue;
      const std::string name = SkinAttribute(attributes, "name");
      const std::optional<uint32_t> normal_text = OpaqueColour(SkinAttribute(attributes, "textcolor"));
      const std::optional<uint32_t> hot_text = OpaqueColour(SkinAttribute(attributes, "hottextcolor"));
      ASSERT_TRUE(normal_text) << skin << " " << name << ": a text colour of its own";
      const struct {
        const char* background;
        uint32_t text;
      } states[] = {
          {"bkcolor", *normal_text},
          {"hotbkcolor", hot_text.value_or(*normal_text)},
          {"pushedbkcolor", hot_text.value_or(*normal_text)},
      };
      for (const auto& state : states) {
        const std::optional<uint32_t> background = OpaqueColour(SkinAttribute(attributes, state.background));
        if (!background) continue;
        ++checked;
        EXPECT_GE(ContrastRatio(state.text, *background), 4.5)
            << skin << " " << name << " " << state.background << " " << SkinAttribute(attributes, state.background);
      }
    }
  }
  EXPECT_GT(checked, 30) << "the skins' buttons were read";
}

}  // namespace
