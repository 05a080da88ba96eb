#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/controls/list.h"
#include "kit/paint_manager.h"
#include "kit/support/test_skin.h"

namespace {

using kit::CPaintManagerUI;
using kit::Point;

// Records every notification as "type:sender".
class Recorder : public kit::INotifyUI {
 public:
  void Notify(kit::Notification& n) override {
    seen.push_back(n.type + ":" + (n.sender != nullptr ? n.sender->GetName() : std::string("?")));
    last = n;
  }
  std::vector<std::string> Take() { return std::exchange(seen, {}); }
  std::vector<std::string> seen;
  kit::Notification last;
};

class Notifications : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.SetResources(&kit_test::TestSkin());
    ASSERT_TRUE(manager_.LoadSkin("UITestWindow.xml"));
    manager_.AddNotifier(&recorder_);
    manager_.Render();
  }
  Point Center(const char* name) {
    const kit::Rect& r = manager_.FindControl(name)->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Click(Point p) {
    manager_.OnMouseMove(p);
    manager_.OnButtonDown(p);
    manager_.OnButtonUp(p);
  }
  void Click(const char* name) { Click(Center(name)); }
  template <typename T>
  T* Find(const char* name) {
    return dynamic_cast<T*>(manager_.FindControl(name));
  }

  CPaintManagerUI manager_;
  Recorder recorder_;
};

TEST_F(Notifications, ClickNeedsPressAndReleaseInsideAnEnabledVisibleButton) {
  Click("btn_install");
  EXPECT_EQ(recorder_.Take(), std::vector<std::string>{"click:btn_install"});

  // Released outside: no click.
  manager_.OnButtonDown(Center("btn_install"));
  manager_.OnMouseMove(Center("ButtonBrowse"));
  manager_.OnButtonUp(Center("ButtonBrowse"));
  // Pressed elsewhere, released on the button: no click either.
  manager_.OnButtonDown(Center("title"));
  manager_.OnButtonUp(Center("btn_install"));
  Click("btn_disabled");
  EXPECT_TRUE(recorder_.Take().empty());

  const Point hidden_at = Center("btn_install");
  Find<kit::CButtonUI>("btn_install")->SetVisible(false);
  manager_.Render();
  Click(hidden_at);
  EXPECT_TRUE(recorder_.Take().empty());

  Find<kit::CButtonUI>("btn_disabled")->SetEnabled(true);
  Click("btn_disabled");
  EXPECT_EQ(recorder_.Take(), std::vector<std::string>{"click:btn_disabled"});
}

TEST_F(Notifications, SelectChangedOnlyOnARealChange) {
  auto* check = Find<kit::COptionUI>("CheckReadTx");
  auto* no_limit = Find<kit::COptionUI>("SSDlgOptNoLimit");
  auto* limit = Find<kit::COptionUI>("SSDlgOptLimit");
  ASSERT_TRUE(no_limit->IsSelected());

  Click("CheckReadTx");  // a check box toggles
  EXPECT_TRUE(check->IsSelected());
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>{"click:CheckReadTx", "selectchanged:CheckReadTx"}));
  Click("CheckReadTx");
  EXPECT_FALSE(check->IsSelected());
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>{"click:CheckReadTx", "selectchanged:CheckReadTx"}));

  Click("SSDlgOptNoLimit");  // the selected radio stays selected: no change
  EXPECT_EQ(recorder_.Take(), std::vector<std::string>{"click:SSDlgOptNoLimit"});
  Click("SSDlgOptLimit");  // selecting one clears the other of its group
  EXPECT_TRUE(limit->IsSelected());
  EXPECT_FALSE(no_limit->IsSelected());
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>{"click:SSDlgOptLimit", "selectchanged:SSDlgOptLimit",
                                                        "selectchanged:SSDlgOptNoLimit"}));

  check->Selected(true);  // notifying select
  EXPECT_EQ(recorder_.Take(), std::vector<std::string>{"selectchanged:CheckReadTx"});
  check->Selected(true);  // same state
  check->Selected(false, false);  // silent select
  EXPECT_TRUE(recorder_.Take().empty());
  EXPECT_FALSE(check->IsSelected());
}

TEST_F(Notifications, EditRaisesTextChangedForUserEditsAndKillFocusOnLeaving) {
  auto* edit = Find<kit::CEditUI>("txt_install_path");
  edit->SetText("/opt/x");  // by code: nothing
  EXPECT_TRUE(recorder_.Take().empty());

  Click("txt_install_path");
  EXPECT_EQ(manager_.GetFocus(), edit);
  EXPECT_TRUE(recorder_.Take().empty());
  manager_.OnKeyDown(kit::Key::kEnd);
  manager_.OnTextInput("1");
  manager_.OnTextInput("下");
  EXPECT_EQ(edit->GetText(), "/opt/x1下");
  manager_.OnKeyDown(kit::Key::kBackspace);  // removes the whole character
  EXPECT_EQ(edit->GetText(), "/opt/x1");
  manager_.OnKeyDown(kit::Key::kHome);
  manager_.OnKeyDown(kit::Key::kRight, kit::kShift);
  manager_.OnTextInput("\n");  // control characters are not text
  manager_.OnTextInput("~");   // replaces the selection
  EXPECT_EQ(edit->GetText(), "~opt/x1");
  manager_.OnKeyDown(kit::Key::kA, kit::kControl);
  manager_.OnKeyDown(kit::Key::kDelete);
  EXPECT_EQ(edit->GetText(), "");
  manager_.OnKeyDown(kit::Key::kBackspace);  // nothing left to delete: no change
  EXPECT_EQ(recorder_.Take(),
            std::vector<std::string>(5, "textchanged:txt_install_path"));

  Click("title");  // leaving the edit
  EXPECT_EQ(manager_.GetFocus(), nullptr);
  EXPECT_EQ(recorder_.Take(), std::vector<std::string>{"killfocus:txt_install_path"});

  Click("txt_install_path");
  manager_.OnWindowFocus(false);
  EXPECT_EQ(recorder_.Take(), std::vector<std::string>{"killfocus:txt_install_path"});
  manager_.OnTextInput("x");  // no focus: nowhere to go
  EXPECT_EQ(edit->GetText(), "");
}

TEST_F(Notifications, ListItemsFromAnItemSkinSelectWithItemSelect) {
  auto* list = Find<kit::CListExUI>("QLCList");
  for (const char* uin : {"1001", "1002"}) {
    auto item = manager_.BuildControl("qlclistitem.XML");
    ASSERT_NE(item, nullptr);
    item->FindSubControl("acc")->SetText(uin);
    ASSERT_TRUE(list->Add(std::move(item)));
  }
  manager_.Render();
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetCurSel(), -1);

  const kit::Rect second = list->GetItemAt(1)->GetPos();
  Click(Point{second.left + 30, second.top + 5});  // on the item's label
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_EQ(recorder_.Take(), std::vector<std::string>{"itemselect:QLCList"});
  EXPECT_EQ(recorder_.last.wparam, 1u);
  EXPECT_EQ(recorder_.last.lparam, -1);
  Click(Point{second.left + 30, second.top + 5});  // again: no change
  EXPECT_TRUE(recorder_.Take().empty());

  EXPECT_FALSE(list->SelectItem(2));
  EXPECT_TRUE(list->SelectItem(-1, false));
  EXPECT_TRUE(recorder_.Take().empty());
  list->RemoveAll();
  manager_.Render();
  EXPECT_EQ(list->GetCount(), 0);
}

// The selection follows its item: rebuilding the list (remove all, add new
// items, as an account list is filled again) leaves nothing selected, even
// before the list is laid out again.
TEST_F(Notifications, ListSelectionFollowsRemovedItems) {
  auto* list = Find<kit::CListExUI>("QLCList");
  auto fill = [&](int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(list->Add(manager_.BuildControl("QLCListItem.xml")));
  };
  fill(3);
  ASSERT_TRUE(list->SelectItem(2));
  list->RemoveAll();
  fill(3);
  EXPECT_EQ(list->GetCurSel(), -1);

  ASSERT_TRUE(list->SelectItem(2));
  ASSERT_TRUE(list->Remove(list->GetItemAt(0)));  // an item before it: the index moves along
  EXPECT_EQ(list->GetCurSel(), 1);
  ASSERT_TRUE(list->Remove(list->GetItemAt(1)));  // the selected item itself
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>(2, "itemselect:QLCList")));
}

// A control that is hidden (by code or by an attribute) or taken out while
// it has the focus no longer has it: typed text goes nowhere and the edit
// draws no caret when it comes back.
TEST_F(Notifications, HiddenOrRemovedControlsLoseTheFocus) {
  auto* edit = Find<kit::CEditUI>("txt_install_path");
  const std::string before = edit->GetText();
  for (const char* how : {"SetVisible", "attribute"}) {
    SCOPED_TRACE(how);
    Click("txt_install_path");
    ASSERT_TRUE(edit->HasFocus());
    if (std::string(how) == "SetVisible") edit->SetVisible(false);
    else ASSERT_TRUE(edit->SetAttribute("visible", "false"));
    EXPECT_EQ(manager_.GetFocus(), nullptr);
    EXPECT_FALSE(edit->HasFocus());
    manager_.OnTextInput("x");
    EXPECT_EQ(edit->GetText(), before);
    edit->SetVisible(true);
    manager_.Render();
    EXPECT_FALSE(edit->HasFocus());
  }
  // A receiver that takes away a radio option of the group that is being
  // changed: the option is still notified, and freed only after the event.
  struct Remover : kit::INotifyUI {
    void Notify(kit::Notification& n) override {
      if (n.type == "selectchanged" && n.sender->GetName() == "SSDlgOptLimit") {
        auto* other = n.sender->GetManager()->FindControl("SSDlgOptNoLimit");
        dynamic_cast<kit::CContainerUI*>(other->GetParent())->Remove(other);
      }
    }
  } remover;
  manager_.AddNotifier(&remover);
  recorder_.Take();
  Find<kit::COptionUI>("SSDlgOptLimit")->Selected(true);
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>{"selectchanged:SSDlgOptLimit", "selectchanged:SSDlgOptNoLimit"}));
  EXPECT_EQ(manager_.FindControl("SSDlgOptNoLimit"), nullptr);
  manager_.RemoveNotifier(&remover);
}

// A control hidden under the pointer (itself, its row, or by its attribute),
// or hidden while pressed, is neither hot nor pressed when it is shown
// again: the pointer left it as far as the window is concerned, and a
// release after it came back is no click.
TEST_F(Notifications, HiddenControlsLoseTheirHotLookAndTheirPress) {
  auto* button = Find<kit::CButtonUI>("btn_install");
  kit::CControlUI* row = button->GetParent();
  const struct {
    const char* how;
    bool pressed;
    std::function<void(bool)> show;
  } cases[] = {
      {"SetVisible", false, [&](bool visible) { button->SetVisible(visible); }},
      {"SetVisible while pressed", true, [&](bool visible) { button->SetVisible(visible); }},
      {"its row", false, [&](bool visible) { row->SetVisible(visible); }},
      {"its row while pressed", true, [&](bool visible) { row->SetVisible(visible); }},
      {"attribute", false,
       [&](bool visible) { ASSERT_TRUE(button->SetAttribute("visible", visible ? "true" : "false")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const Point at = Center("btn_install");
    manager_.OnMouseMove(at);
    if (c.pressed) manager_.OnButtonDown(at);
    ASSERT_TRUE(button->IsHot());
    c.show(false);
    EXPECT_EQ(manager_.GetHot(), nullptr);
    EXPECT_EQ(manager_.GetCapture(), nullptr);
    c.show(true);
    manager_.Render();
    EXPECT_FALSE(button->IsHot());
    EXPECT_FALSE(button->IsPushed());
    if (c.pressed) manager_.OnButtonUp(at);
    EXPECT_TRUE(recorder_.Take().empty());
    manager_.OnMouseLeave();
  }
  // Back under the pointer, it is hot again at the pointer's next move.
  manager_.OnMouseMove(Center("btn_install"));
  EXPECT_TRUE(button->IsHot());
}

// A receiver may remove the control whose notification it is handling.
TEST_F(Notifications, ReceiverMayRemoveTheSender) {
  struct Remover : kit::INotifyUI {
    void Notify(kit::Notification& n) override {
      if (n.type == "click") {
        auto* parent = dynamic_cast<kit::CContainerUI*>(n.sender->GetParent());
        parent->Remove(n.sender);
      }
    }
  } remover;
  manager_.AddNotifier(&remover);
  Click("CheckReadTx");  // click, then its selection change, on a removed option
  EXPECT_EQ(manager_.FindControl("CheckReadTx"), nullptr);
  manager_.RemoveNotifier(&remover);
  Click("btn_install");
  EXPECT_EQ(recorder_.Take().back(), "click:btn_install");
}

// A disabled button, option or edit takes no click, no key, no typed text
// and never the focus, whether disabled by code or by its attribute; enabled
// again, each works as before.
TEST_F(Notifications, DisabledControlsTakeNoInputAndNeverTheFocus) {
  const char* const names[] = {"btn_install", "CheckReadTx", "txt_install_path"};
  auto* edit = Find<kit::CEditUI>("txt_install_path");
  auto* option = Find<kit::COptionUI>("CheckReadTx");
  const std::string text = edit->GetText();
  for (const std::string how : {"SetEnabled", "attribute"}) {
    SCOPED_TRACE(how);
    for (const char* name : names) {
      if (how == "SetEnabled") manager_.FindControl(name)->SetEnabled(false);
      else ASSERT_TRUE(manager_.FindControl(name)->SetAttribute("enabled", "false"));
    }
    Click("txt_install_path");
    manager_.OnKeyDown(kit::Key::kBackspace);
    manager_.OnTextInput("x");
    edit->SetFocus();  // by code neither
    EXPECT_EQ(manager_.GetFocus(), nullptr);
    manager_.OnTextInput("y");
    Click("btn_install");
    Click("CheckReadTx");
    manager_.OnButtonDown(Center("btn_install"));
    EXPECT_FALSE(Find<kit::CButtonUI>("btn_install")->IsPushed());
    manager_.OnButtonUp(Center("btn_install"));
    EXPECT_EQ(edit->GetText(), text);
    EXPECT_FALSE(option->IsSelected());
    EXPECT_TRUE(recorder_.Take().empty());
    for (const char* name : names) manager_.FindControl(name)->SetEnabled(true);
  }
  Click("btn_install");
  Click("CheckReadTx");
  Click("txt_install_path");
  manager_.OnTextInput("x");
  EXPECT_EQ(manager_.GetFocus(), edit);
  EXPECT_EQ(recorder_.Take(), (std::vector<std::string>{"click:btn_install", "click:CheckReadTx",
                                                        "selectchanged:CheckReadTx", "textchanged:txt_install_path"}));
}

// Disabling a control ends what it was doing: the focused edit loses the
// focus (and says so), a pressed button is released without a click, and
// the hot look comes back only when it is enabled under the pointer.
TEST_F(Notifications, DisablingEndsTheFocusAndThePress) {
  auto* edit = Find<kit::CEditUI>("txt_install_path");
  Click("txt_install_path");
  ASSERT_EQ(manager_.GetFocus(), edit);
  recorder_.Take();
  edit->SetEnabled(false);
  EXPECT_EQ(manager_.GetFocus(), nullptr);
  EXPECT_FALSE(edit->HasFocus());
  EXPECT_EQ(recorder_.Take(), std::vector<std::string>{"killfocus:txt_install_path"});
  edit->SetEnabled(true);
  EXPECT_EQ(manager_.GetFocus(), nullptr) << "the focus does not come back by itself";

  auto* button = Find<kit::CButtonUI>("btn_install");
  manager_.OnMouseMove(Center("btn_install"));
  manager_.OnButtonDown(Center("btn_install"));
  ASSERT_TRUE(button->IsPushed());
  button->SetEnabled(false);
  EXPECT_FALSE(button->IsPushed());
  EXPECT_FALSE(button->IsHot());
  EXPECT_EQ(manager_.GetCapture(), nullptr);
  button->SetEnabled(true);
  EXPECT_TRUE(button->IsHot()) << "still under the pointer";
  EXPECT_FALSE(button->IsPushed());
  manager_.OnButtonUp(Center("btn_install"));
  EXPECT_TRUE(recorder_.Take().empty()) << "the press ended when the button was disabled";
}

}  // namespace
