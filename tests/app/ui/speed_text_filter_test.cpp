#include "app/ui/speed_text_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the speed edit shows once the filter has run until the text is
// stable, as the main window runs it after every change.
std::string Stable(std::string text) {
  for (std::string out; app::FilterSpeedText(text, out); out.clear()) {
    if (out == text) break;
    text = out;
  }
  return text;
}

TEST(FilterSpeedText, TypedAndPastedTextsEndAsTheirLimit) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"0012a", "12"},       {"99999", "10240"},   {"10240", "10240"}, {"10241", "10240"},
      {"0", ""},             {"000", ""},          {"", ""},           {"abc", ""},
      {"1 2", "12"},         {"１２", ""},         {"4096", "4096"},   {"-5", "5"},
      {"100", "100"},        {"0100", "100"},      {"2048KB", "2048"},
      // A pasted run far beyond any integer must neither overflow nor pass.
      {"99999999999999999999999999999999", "10240"}, {"0000000000000000000000000000000007", "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(Stable(c.typed), c.shown) << c.typed;
}

TEST(FilterSpeedText, OnePassDropsOnlyTheFirstLeadingZeroAndSaysSo) {
  std::string out;
  EXPECT_TRUE(app::FilterSpeedText("0012", out));
  EXPECT_EQ(out, "012");
  out.clear();
  EXPECT_FALSE(app::FilterSpeedText("12", out));
  EXPECT_EQ(out, "12");
}

TEST(SpeedTextValue, SaturatesAtTheLimit) {
  EXPECT_EQ(app::SpeedTextValue(""), 0);
  EXPECT_EQ(app::SpeedTextValue("2048"), 2048);
  EXPECT_EQ(app::SpeedTextValue("10241"), app::kMaxSpeedLimit);
  EXPECT_EQ(app::SpeedTextValue("4294967296000000"), app::kMaxSpeedLimit);
}

}  // namespace
