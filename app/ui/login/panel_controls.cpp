/*
 * Round-trips UTF-8 through UTF-16; a failed conversion in either direction yields an empty
 * string.
 */
#include "app/ui/login/panel_controls.h"

#include "framework/text/code_page.h"

namespace app {

std::string ThroughUtf16(const std::string& utf8) {
  std::u16string wide;
  std::string text;
  if (!framework::Utf8ToWide(utf8, wide) || !framework::WideToUtf8(wide, text)) return std::string();
  return text;
}

}  // namespace app
