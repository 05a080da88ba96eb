/*
 * Checks which skin attributes each control kind accepts, including those it inherits from base
 * kinds, and that accepted values reach the controls' getters while refused ones leave the earlier
 * value in place. It also checks that mistakes in a skin are written to the debug output together
 * with their element, and that font sizes outside 1 to 1000 fall back to 12. A DebugOutputCapture
 * redirects the platform debug sink into a string for as long as it lives, so each test sees only
 * what its own load reported. Controls are made directly with kit::CreateControl, or by loading
 * skin text into a CPaintManagerUI and finding them by name.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/controls/button.h"
#include "kit/controls/container.h"
#include "kit/controls/edit.h"
#include "kit/controls/label.h"
#include "kit/controls/progress.h"
#include "kit/paint_manager.h"
#include "kit/skin/skin_builder.h"
#include "platform/debug_output.h"

namespace {

// Collects what the kit reports on the debug output while it lives.
class DebugOutputCapture {
 public:
  // The lambda captures this, so the sink must be removed before the object goes; the destructor
  // does that.
  DebugOutputCapture() {
    platform::SetDebugOutputSinkForTesting([this](std::string_view text) { text_ += text; });
  }
  // Installing an empty function removes the sink, so later reports are not appended to a
  // destroyed string.
  ~DebugOutputCapture() { platform::SetDebugOutputSinkForTesting({}); }
  const std::string& text() const { return text_; }

 private:
  // All reported text since construction, in order, joined with no separator beyond what each
  // report carries.
  std::string text_;
};

// Every attribute a kind declares, with a value it reads and, where the
// attribute has a type, one it refuses. Kinds below a base kind know the
// base's attributes too (a Button has the Label's and the Control's).
TEST(SkinAttributes, EachKindKnowsItsOwnAndItsBasesAttributes) {
  // One row: a kind, one of its attribute names, a value the attribute must accept and one it must
  // refuse.
  struct Case {
    const char* kind;
    const char* attribute;
    const char* good;
    const char* bad;  // null: any text is read
  };
  // Inherited attributes appear under derived kinds, for example width under Button and align
  // under Text. Text align accepts "center" but refuses "Center", so the value names are
  // case-sensitive. Refused values include rects with too few parts, colours without '#', bool
  // words such as no, off, yes or maybe, negative sizes, and a Progress max past the accepted
  // range.
  const Case cases[] = {
      {"Control", "name", "n", nullptr},          {"Control", "text", "t", nullptr},
      {"Control", "tooltip", "tip", nullptr},     {"Control", "bkcolor", "#FF010203", "red"},
      {"Control", "bordercolor", "#010203", "#12"}, {"Control", "bkimage", "a.png", nullptr},
      {"Control", "visible", "false", "no"},      {"Control", "enabled", "0", "off"},
      {"Control", "float", "true", "yes"},        {"Control", "width", "10", "-1"},
      {"Control", "height", "0", "12px"},         {"Control", "bordersize", "2", "-2"},
      {"Control", "padding", "1,2,3,4", "1,2,3"}, {"Control", "pos", "0,0,5,5", "0,0,5"},
      {"Container", "inset", "1,1,1,1", "1"},     {"VerticalLayout", "childpadding", "-3", "x"},
      {"Label", "textcolor", "#FFFFFFFF", "white"}, {"Label", "disabledtextcolor", "#FF000000", ""},
      {"Label", "font", "1", "bold"},             {"Label", "textpadding", "4,0,4,0", "4,0"},
      {"Label", "align", "right", "middle"},      {"Label", "valign", "bottom", "middle"},
      {"Text", "vcenter", "true", "2"},           {"Text", "align", "center", "Center"},
      {"Button", "normalimage", "n.png", nullptr}, {"Button", "hotimage", "h.png", nullptr},
      {"Button", "pushedimage", "p.png", nullptr}, {"Button", "disabledimage", "d.png", nullptr},
      {"Button", "hotbkcolor", "#FF112233", "1"}, {"Button", "pushedbkcolor", "#FF112233", "1"},
      {"Button", "disabledbkcolor", "#FF112233", "1"}, {"Button", "hottextcolor", "#FF112233", "1"},
      {"Button", "textcolor", "#FF112233", "1"},  {"Button", "width", "80", "-80"},
      {"Option", "group", "speed", nullptr},      {"Option", "selectedimage", "s.png", nullptr},
      {"Option", "selected", "true", "maybe"},    {"Option", "selectedbkcolor", "#FF112233", "1"},
      {"Option", "hotimage", "h.png", nullptr},   {"Edit", "selectedcolor", "#FF3399FF", "blue"},
      {"Edit", "text", "/opt", nullptr},          {"Edit", "textpadding", "4,0,4,0", "4"},
      {"Progress", "min", "0", "low"},            {"Progress", "max", "100", "100000000"},
      {"Progress", "value", "42", "4 2"},         {"Progress", "forecolor", "#FF3A8EE6", "3A8EE6"},
      {"Progress", "foreimage", "bar.png", nullptr}, {"List", "inset", "1,1,1,1", "1,1"},
      {"CircleImage", "bkimage", "head.png", nullptr}, {"WebBrowser", "bkcolor", "#FFEEEEEE", "#"},
  };
  // Each row gets a fresh control, so a value set by one row cannot affect the next.
  for (const Case& c : cases) {
    // Adds the kind and the attribute to any failure reported inside this iteration.
    SCOPED_TRACE(std::string(c.kind) + " " + c.attribute);
    std::unique_ptr<kit::CControlUI> control = kit::CreateControl(c.kind);
    // ASSERT ends the test at the first kind CreateControl does not know, because the lines after
    // it would dereference null.
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->HasAttribute(c.attribute));
    // The good value is set first, so the bad value is refused by a control that already holds a
    // value.
    EXPECT_TRUE(control->SetAttribute(c.attribute, c.good));
    // Rows with a null bad value take any text (names, texts, image paths), so there is nothing to
    // refuse.
    if (c.bad != nullptr) {
      EXPECT_FALSE(control->SetAttribute(c.attribute, c.bad));
    }
  }

  // Attributes of other kinds are not known, whatever the value.
  const Case unknown[] = {{"Control", "textcolor", "#FFFFFFFF", nullptr}, {"Control", "inset", "1,1,1,1", nullptr},
                          {"Label", "group", "g", nullptr},          {"Label", "vcenter", "true", nullptr},
                          {"Button", "selected", "true", nullptr},   {"Edit", "min", "0", nullptr},
                          {"Container", "font", "1", nullptr},       {"Control", "textid", "TXT", nullptr}};
  // Each row names an attribute that belongs to another kind, such as Label's textcolor on a plain
  // Control or Option's group on a Label, plus textid, which is not a control attribute; it must
  // be refused even with a well-formed value.
  for (const Case& c : unknown) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.attribute);
    std::unique_ptr<kit::CControlUI> control = kit::CreateControl(c.kind);
    // Every kind in this table also appears in the first table, so CreateControl is known to
    // return a control here.
    EXPECT_FALSE(control->HasAttribute(c.attribute));
    EXPECT_FALSE(control->SetAttribute(c.attribute, c.good));
  }
}

// The values reach the controls; a refused value keeps what was there.
TEST(SkinAttributes, ValuesTakeEffectAndRefusedOnesKeepTheDefault) {
  // The capture starts before the load, so every report made while parsing is collected.
  DebugOutputCapture output;
  kit::CPaintManagerUI manager;
  ASSERT_TRUE(manager.LoadSkinFromText(R"(<Window size="200,100">
      <HorizontalLayout name="row" inset="1,2,3,4" childpadding="5">
        <Label name="l" text="hi" tooltip="tip" textcolor="#FF102030" font="2" width="50" height="40"
               padding="1,1,1,1" bkcolor="#80FFFFFF" visible="true" enabled="false"/>
        <Control name="f" float="true" pos="1,2,30,40"/>
        <Text name="t" vcenter="true"/>
        <Option name="o" group="g" selected="true"/>
        <Edit name="e" text="abc"/>
        <Progress name="p" min="10" max="20" value="15"/>
      </HorizontalLayout></Window>)"));
  // Empty output shows that every attribute in this skin was both known and readable.
  EXPECT_EQ(output.text(), "") << "a skin without mistakes reports nothing";

  // dynamic_cast yields null if the builder made some other kind, so these lines depend on each
  // element building its declared kind.
  auto* row = dynamic_cast<kit::CContainerUI*>(manager.FindControl("row"));
  // Rect fields follow the order of the attribute text: inset "1,2,3,4" becomes {1, 2, 3, 4}.
  EXPECT_EQ(row->GetInset(), (kit::Rect{1, 2, 3, 4}));
  EXPECT_EQ(row->GetChildPadding(), 5);
  auto* label = dynamic_cast<kit::CLabelUI*>(manager.FindControl("l"));
  EXPECT_EQ(label->GetText(), "hi");
  EXPECT_EQ(label->GetToolTip(), "tip");
  // Colours are read as ARGB with alpha in the top byte: "#FF102030" gives 0xFF102030.
  EXPECT_EQ(label->GetTextColor(), 0xFF102030u);
  EXPECT_EQ(label->GetFont(), 2);
  EXPECT_EQ(label->GetFixedWidth(), 50);
  EXPECT_EQ(label->GetFixedHeight(), 40);
  EXPECT_EQ(label->GetPadding(), (kit::Rect{1, 1, 1, 1}));
  // An alpha below FF is kept as written: "#80FFFFFF" gives 0x80FFFFFF.
  EXPECT_EQ(label->GetBkColor(), 0x80FFFFFFu);
  EXPECT_FALSE(label->IsEnabled());
  EXPECT_TRUE(manager.FindControl("f")->IsFloat());
  EXPECT_EQ(manager.FindControl("f")->GetFloatPos(), (kit::Rect{1, 2, 30, 40}));
  EXPECT_TRUE(dynamic_cast<kit::CTextUI*>(manager.FindControl("t"))->IsCenteredVertically());
  auto* option = dynamic_cast<kit::COptionUI*>(manager.FindControl("o"));
  EXPECT_TRUE(option->IsSelected());
  EXPECT_EQ(option->GetGroup(), "g");
  auto* edit = dynamic_cast<kit::CEditUI*>(manager.FindControl("e"));
  // The caret counts the characters of "abc", giving 3.
  EXPECT_EQ(edit->GetCaret(), 3u) << "a text from the skin puts the caret at its end";
  auto* progress = dynamic_cast<kit::CProgressUI*>(manager.FindControl("p"));
  EXPECT_EQ(progress->GetMinValue(), 10);
  EXPECT_EQ(progress->GetMaxValue(), 20);
  EXPECT_EQ(progress->GetValue(), 15);

  // At run time too; a refused value changes nothing.
  EXPECT_FALSE(label->SetAttribute("textcolor", "#12"));
  // "#12" has neither six nor eight hex digits, so the colour from the skin remains.
  EXPECT_EQ(label->GetTextColor(), 0xFF102030u);
  // Lowering max to 12, below the current value 15, pulls the value down to the new max.
  EXPECT_TRUE(progress->SetAttribute("max", "12"));
  EXPECT_EQ(progress->GetValue(), 12) << "the range is kept";
  EXPECT_TRUE(edit->SetAttribute("text", "abcdef"));
  // Setting the text at run time also moves the caret to its end: six characters give 6.
  EXPECT_EQ(edit->GetCaret(), 6u);
}

// A misspelt attribute is reported at once, with its element, and skipped;
// so is a value that cannot be read. The rest of the skin still loads.
TEST(SkinAttributes, MistakesAreReportedWithTheirElement) {
  // The capture covers the load, so all seven reports below are collected.
  DebugOutputCapture output;
  kit::CPaintManagerUI manager;
  // Mistakes are spread over window attributes, a font element and controls: misspelt names (sise,
  // blod, txet, hieght) and unreadable values (a three-part caption, a non-numeric font size, the
  // bool word maybe).
  ASSERT_TRUE(manager.LoadSkinFromText(R"(<Window size="100,50" sise="1,1" caption="0,0,100">
      <Font id="0" blod="true" size="big"/>
      <VerticalLayout>
        <Button name="btn_ok" txet="OK" textcolor="#FFFFFFFF"/>
        <Label hieght="3"/>
        <Option name="opt" selected="maybe"/>
      </VerticalLayout></Window>)"));
  // Reports come in document order, one per line; an element that has a name attribute is shown
  // with it, others by their tag alone.
  EXPECT_EQ(output.text(),
            "[kit] skin element <Window>: unknown attribute sise=\"1,1\"\n"
            "[kit] skin element <Window>: unreadable value of caption=\"0,0,100\"\n"
            "[kit] skin element <Font>: unknown attribute blod=\"true\"\n"
            "[kit] skin element <Font>: unreadable value of size=\"big\"\n"
            "[kit] skin element <Button name=\"btn_ok\">: unknown attribute txet=\"OK\"\n"
            "[kit] skin element <Label>: unknown attribute hieght=\"3\"\n"
            "[kit] skin element <Option name=\"opt\">: unreadable value of selected=\"maybe\"\n");
  auto* button = dynamic_cast<kit::CButtonUI*>(manager.FindControl("btn_ok"));
  ASSERT_NE(button, nullptr);
  // txet was skipped, so the text is empty, while textcolor on the same element still applied.
  EXPECT_EQ(button->GetText(), "");
  EXPECT_EQ(button->GetTextColor(), 0xFFFFFFFFu);
  // The refused size "big" leaves font 0 at the default 12, and the misspelt blod sets no bold.
  EXPECT_EQ(manager.GetFont(0).size, 12);
  EXPECT_FALSE(manager.GetFont(0).bold);
}

// A font size is a number of pixels that text can be drawn in at every
// window scale: anything else keeps the default size and is reported.
TEST(SkinAttributes, FontSizesOutsideTheDrawableRangeAreRefused) {
  // A size text and the size expected after loading; 12 is what a refused size falls back to.
  struct Case {
    const char* size;
    int expected;
  };
  for (const Case& c :
       {Case{"1", 1}, Case{"1000", 1000}, Case{"0", 12}, Case{"-5", 12}, Case{"1001", 12}, Case{"100000", 12}}) {
    SCOPED_TRACE(c.size);
    // A fresh capture and manager for each case, so reports and fonts from one case do not carry
    // into the next.
    DebugOutputCapture output;
    kit::CPaintManagerUI manager;
    ASSERT_TRUE(manager.LoadSkinFromText(std::string(R"(<Window size="100,50"><Font id="1" size=")") + c.size +
                                         R"("/><Label name="l" font="1" text="Ag" textcolor="#FF000000"/></Window>)"));
    EXPECT_EQ(manager.GetFont(1).size, c.expected);
    // Output is empty exactly when the size was accepted; on failure the reported text is printed.
    EXPECT_EQ(output.text().empty(), c.expected != 12) << output.text();
    // Renders at scale 400 with each accepted or defaulted size, so drawing text at the largest
    // size times the largest scale is exercised.
    manager.SetDPI(400);
    manager.Render();
  }
}

}  // namespace
