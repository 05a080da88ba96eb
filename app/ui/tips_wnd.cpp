#include "app/ui/tips_wnd.h"

namespace app {

bool CTipsWnd::Attach(platform::WindowHandle) { return false; }
void CTipsWnd::Show(bool, const std::string&) {}
platform::WindowHandle CTipsWnd::GetHWND() const { return nullptr; }

bool CTipsWnd::WindowExists() const {
  const platform::WindowHandle window = GetHWND();
  return window != nullptr && platform::IsWindow(window);
}

}  // namespace app
