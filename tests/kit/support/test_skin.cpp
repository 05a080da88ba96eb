#include "kit/support/test_skin.h"

#include "kit/language/language_table.h"

namespace kit_test {

std::string TestSkinFolder() { return ORBWELD_SOURCE_DIR "/tests/kit/skin"; }

const kit::Resources& TestSkin() {
  static const kit::Resources* resources = [] {
    auto* r = new kit::Resources();
    r->UseFolder(TestSkinFolder());
    kit::LanguageTexts().Load(*r, "language/en_US.xml");
    return r;
  }();
  return *resources;
}

}  // namespace kit_test
