/*
 * Gives tests one process-wide resource set for the test skin folder with the English language
 * texts loaded, and puts a loaded test window into a fixed state for snapshots.
 */
#include "kit/support/test_skin.h"

#include "kit/controls/button.h"
#include "kit/controls/label.h"
#include "kit/controls/list.h"
#include "kit/language/language_table.h"

namespace kit_test {

std::string TestSkinFolder() { return ORBWELD_SOURCE_DIR "/tests/kit/skin"; }

const kit::Resources& TestSkin() {
  // Built once on the first call, with thread-safe static initialisation; the object is never
  // freed, so it stays valid for every manager referring to it until exit.
  static const kit::Resources* resources = [] {
    auto* r = new kit::Resources();
    r->UseFolder(TestSkinFolder());
    // Loading the texts here lets any skin loaded with these resources find its text ids.
    kit::LanguageTexts().Load(*r, "language/en_US.xml");
    return r;
  }();
  return *resources;
}

void FillTestWindow(kit::CPaintManagerUI& manager) {
  auto* list = dynamic_cast<kit::CListExUI*>(manager.FindControl("QLCList"));
  for (const char* uin : {"10001", "20002"}) {
    // Each row is built from its own skin file and given its number as text before it is added.
    auto item = manager.BuildControl("QLCListItem.xml");
    item->FindSubControl("acc")->SetText(uin);
    list->Add(std::move(item));
  }
  // Index 1 is the second row added, the one showing "20002".
  list->GetItemAt(1)->FindSubControl("status")->SetVisible(true);
  dynamic_cast<kit::COptionUI*>(manager.FindControl("CheckReadTx"))->Selected(true, false);
  dynamic_cast<kit::CTextUI*>(manager.FindControl("TextUIInstallFail"))->SetCenterVertically(true);
}

}  // namespace kit_test
