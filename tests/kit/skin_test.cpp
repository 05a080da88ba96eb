/*
 * Loads the shared test skin and inline skin text to check window attributes, fonts, localised
 * text and the class each element builds. Unknown elements must be dropped with their children,
 * and bad values must leave defaults. Over-deep nesting must be refused by both the skin loader
 * and the language table. The free attribute parsers are checked directly, and the web browser
 * control only records navigations and reports them to a handler. Each test owns its
 * CPaintManagerUI; skin files come from kit_test::TestSkin and inline skins from LoadSkinFromText.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/controls/edit.h"
#include "kit/controls/label.h"
#include "kit/controls/progress.h"
#include "kit/controls/web_browser.h"
#include "kit/graphics/attribute_values.h"
#include "kit/language/language_table.h"
#include "kit/paint_manager.h"
#include "kit/support/test_skin.h"
#include "platform/xml_text.h"

namespace {

using kit::CPaintManagerUI;

TEST(Skin, WindowAttributesFontsTextsAndControlKinds) {
  CPaintManagerUI manager;
  // Resources are set before LoadSkin, which looks the file name up in them.
  manager.SetResources(&kit_test::TestSkin());
  ASSERT_TRUE(manager.LoadSkin("uitestwindow.xml"));
  EXPECT_EQ(manager.GetInitSize(), (kit::Size{400, 340}));
  EXPECT_EQ(manager.GetCaptionRect(), (kit::Rect{0, 0, 400, 32}));
  EXPECT_EQ(manager.GetMinInfo(), (kit::Size{200, 150}));
  EXPECT_EQ(manager.GetRoundCorner(), (kit::Size{4, 4}));
  EXPECT_EQ(manager.GetFont(1).size, 14);
  EXPECT_TRUE(manager.GetFont(1).bold);
  // A font id with no font, negative or unused, gives the default size 12.
  EXPECT_EQ(manager.GetFont(-1).size, 12) << "the default font";
  EXPECT_EQ(manager.GetFont(99).size, 12);

  // The expected text appears only because TestSkin loaded the English table before this load.
  EXPECT_EQ(manager.FindControl("title")->GetText(), "Kit test window") << "textid from the language table";
  struct Kind {
    const char* name;
    const char* class_name;
  };
  // Each pair is an element's name and the class name it must report.
  for (const Kind& kind : {Kind{"root", "VerticalLayoutUI"}, Kind{"caption_bar", "HorizontalLayoutUI"},
                           Kind{"wnd_mask", "ContainerUI"}, Kind{"logo", "ControlUI"}, Kind{"title", "LabelUI"},
                           Kind{"TextUIInstallFail", "TextUI"}, Kind{"btn_install", "ButtonUI"},
                           Kind{"CheckReadTx", "OptionUI"}, Kind{"txt_install_path", "EditUI"},
                           Kind{"ProgressUI1", "ProgressUI"}, Kind{"QLCList", "ListExUI"},
                           Kind{"head", "CircleImgUI"}, Kind{"PCCBrowser", "WebBrowserUI"}}) {
    SCOPED_TRACE(kind.name);
    // ASSERT before the GetClass call keeps a missing name from being dereferenced.
    ASSERT_NE(manager.FindControl(kind.name), nullptr);
    EXPECT_EQ(manager.FindControl(kind.name)->GetClass(), kind.class_name);
  }
  EXPECT_EQ(manager.FindControl("missing"), nullptr);
  // An empty name finds nothing, even though the skin holds unnamed controls.
  EXPECT_EQ(manager.FindControl(""), nullptr);
  EXPECT_TRUE(manager.HasImage("IMAGES\\logo.png"));
  EXPECT_FALSE(manager.HasImage("images/cpright-xx_XX.png"));
}

TEST(Skin, UnknownElementsAndBadValuesAreSkipped) {
  CPaintManagerUI manager;
  // The caption has a non-numeric part, Gadget is no known kind, height is negative, textcolor is
  // a word, and value lies above max.
  ASSERT_TRUE(manager.LoadSkinFromText(R"(<Window size="100,50" caption="0,0,x,10">
      <VerticalLayout name="root">
        <Gadget name="g"><Label name="inside_gadget"/></Gadget>
        <Label name="l" height="-5" textcolor="red" text="x"/>
        <Progress name="p" min="10" max="20" value="50"/>
      </VerticalLayout></Window>)"));
  // The refused caption leaves the empty default rect.
  EXPECT_EQ(manager.GetCaptionRect(), kit::Rect{});
  EXPECT_EQ(manager.FindControl("g"), nullptr);
  // An unknown element is skipped with everything inside it, so the Label inside Gadget is not
  // built.
  EXPECT_EQ(manager.FindControl("inside_gadget"), nullptr);
  // The negative height keeps the default 0, and the colour word keeps the default opaque black
  // 0xFF000000.
  EXPECT_EQ(manager.FindControl("l")->GetFixedHeight(), 0);
  EXPECT_EQ(dynamic_cast<kit::CLabelUI*>(manager.FindControl("l"))->GetTextColor(), 0xFF000000u);
  auto* progress = dynamic_cast<kit::CProgressUI*>(manager.FindControl("p"));
  // Value 50 with the range 10 to 20 is stored as 20.
  EXPECT_EQ(progress->GetValue(), 20) << "clamped to max";
  // SetValue clamps too: -4 becomes the min, 10.
  progress->SetValue(-4);
  EXPECT_EQ(progress->GetValue(), 10) << "clamped to min";

  // An unclosed Label makes the text malformed, and a root other than Window is refused.
  EXPECT_FALSE(manager.LoadSkinFromText("<Window><Label></Window>"));
  EXPECT_FALSE(manager.LoadSkinFromText("<Dialog/>"));
  // The tree built by the earlier successful load is still in place after both failures.
  EXPECT_NE(manager.FindControl("p"), nullptr) << "a failed load keeps the tree";
}

// Wraps depth nested copies of element around inner inside outer: Nested("W", "C", 2, "x") gives
// "<W><C><C>x</C></C></W>".
std::string Nested(const char* outer, const char* element, int depth, const char* inner = "") {
  std::string xml = std::string("<") + outer + ">";
  for (int i = 0; i < depth; ++i) xml += std::string("<") + element + ">";
  xml += inner;
  for (int i = 0; i < depth; ++i) xml += std::string("</") + element + ">";
  return xml + "</" + outer + ">";
}

// A damaged file must not decide how deep the parser and the builder recurse.
TEST(Skin, FilesNestedBeyondAnyRealSkinAreRefused) {
  CPaintManagerUI manager;
  // A million levels would exhaust the stack if recursion followed the file's depth.
  EXPECT_FALSE(manager.LoadSkinFromText(Nested("Window", "Container", 1000000)));
  // A depth equal to kDeepestXmlNesting, plus the Window around it, is already refused.
  EXPECT_FALSE(manager.LoadSkinFromText(Nested("Window", "Container", platform::kDeepestXmlNesting)));
  kit::LanguageTable table;
  // The language table's loader refuses deep nesting too.
  EXPECT_FALSE(table.LoadFromText(Nested("Language", "Group", 1000000)));
  // A '<' that starts no name, then a quote: the parser reads an unknown node
  // up to the first '>', and the levels after it count.
  EXPECT_FALSE(manager.LoadSkinFromText("<Window><1 \">" + Nested("Container", "Container", 200000) +
                                        "</Window>"));
  // The same unnamed-node case for the language table, here with a single quote.
  EXPECT_FALSE(table.LoadFromText("<Language><. '>" + Nested("Group", "Group", 200000) + "</Language>"));

  // Comments, CDATA, quoted '>' and empty elements do not count as levels.
  const char* tricky = R"(<!-- <a><b><c> --><![CDATA[<x><y>]]><Label name="deep" text="a > b" /><Control/>)";
  // Two hundred levels plus the tricky content load: comment markup, CDATA and a quoted '>' add no
  // depth, and self-closing elements close at once.
  ASSERT_TRUE(manager.LoadSkinFromText(Nested("Window", "Container", 200, tricky)));
  ASSERT_NE(manager.FindControl("deep"), nullptr);
  // The quoted '>' stays part of the text value.
  EXPECT_EQ(manager.FindControl("deep")->GetText(), "a > b");
}

// Each parser returns an empty optional when it refuses its input.
TEST(Skin, AttributeValues) {
  EXPECT_EQ(kit::ParseColor("#FF112233"), 0xFF112233u);
  // Six hex digits get an FF alpha: "#112233" gives 0xFF112233.
  EXPECT_EQ(kit::ParseColor("#112233"), 0xFF112233u);
  // A colour without '#', or with five digits, is refused.
  EXPECT_FALSE(kit::ParseColor("112233").has_value());
  EXPECT_FALSE(kit::ParseColor("#12345").has_value());
  // Spaces around the parts are allowed, and negative parts are kept.
  EXPECT_EQ(kit::ParseRect(" 1, -2,3 ,4"), (kit::Rect{1, -2, 3, 4}));
  // A rect needs exactly four parts; three or five are refused.
  EXPECT_FALSE(kit::ParseRect("1,2,3").has_value());
  EXPECT_FALSE(kit::ParseRect("1,2,3,4,5").has_value());
  EXPECT_EQ(kit::ParseSize("462,652"), (kit::Size{462, 652}));
  EXPECT_EQ(kit::ParseBool("true"), true);
  EXPECT_FALSE(kit::ParseBool("yes").has_value());
  EXPECT_FALSE(kit::ParseInt("12px").has_value());
  // The integer bound is 100000 in magnitude: -100000 is accepted and 100001 refused.
  EXPECT_EQ(kit::ParseInt("-100000"), -100000);
  EXPECT_FALSE(kit::ParseInt("100001").has_value()) << "beyond any skin's numbers";
  // Rect parts have the same bound, so 2000000000 is refused.
  EXPECT_FALSE(kit::ParseRect("0,0,2000000000,10").has_value());

  // Damaged numbers keep the defaults, so sizes of siblings never add up past int.
  CPaintManagerUI manager;
  // Every 2000000000 here is refused and the default kept, including the progress min and max.
  ASSERT_TRUE(manager.LoadSkinFromText(R"(<Window size="100,50"><HorizontalLayout>
      <Control name="a" width="2000000000"/><Control name="b" width="2000000000" padding="0,0,2000000000,0"/>
      <Progress name="p" min="-2000000000" max="2000000000" value="5"/></HorizontalLayout></Window>)"));
  // Render lays out the row; adding the damaged widths would go past int.
  manager.Render();
  EXPECT_EQ(manager.FindControl("a")->GetFixedWidth(), 0);
  // b's right edge meets p's left edge, so the defaults were used and siblings sit side by side.
  EXPECT_EQ(manager.FindControl("b")->GetPos().right, manager.FindControl("p")->GetPos().left);
}

// The browser keeps what it was asked to show; no page is ever loaded.
TEST(Skin, WebBrowserRecordsNavigations) {
  // Records each event as a word and the URL, in call order.
  struct Handler : kit::CWebBrowserEventHandler {
    std::string seen;
    void BeforeNavigate2(kit::CWebBrowserUI*, const std::string& url) override { seen += "before " + url + ";"; }
    void NavigateError(kit::CWebBrowserUI*, const std::string& url, int) override { seen += "error " + url + ";"; }
    void DocumentComplete(kit::CWebBrowserUI*, const std::string& url) override { seen += "done " + url + ";"; }
  } handler;
  kit::CWebBrowserUI browser;
  browser.SetDelayCreate(false);
  browser.SetWebBrowserEventHandler(&handler);
  browser.Navigate2("about:blank");
  browser.Navigate2("https://example.invalid/check");
  browser.Navigate2("");
  // A blank page gives before then done; the other URL and the empty one give before then error.
  EXPECT_EQ(handler.seen, "before about:blank;done about:blank;before https://example.invalid/check;"
                          "error https://example.invalid/check;before ;error ;");
  // All three requests are recorded, including those that failed.
  EXPECT_EQ(browser.GetNavigations().size(), 3u);
  EXPECT_EQ(browser.GetCurrentUrl(), "");
}

}  // namespace
