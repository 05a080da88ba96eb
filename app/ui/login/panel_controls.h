#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/ui/login/sub_wnd.h"
#include "kit/paint_manager.h"

namespace app {

// The host's control of that name when it is of kind T; null otherwise, and
// the panel then skips every step that needs it.
template <class T>
T* FindPanelControl(kit::CPaintManagerUI& manager, std::string_view name) {
  return dynamic_cast<T*>(manager.FindControl(name));
}

// The host's paint manager when the host is there and has one.
inline kit::CPaintManagerUI* HostPaintManager(const std::shared_ptr<ISubWndHost>& host) {
  return host ? host->GetPaintManager() : nullptr;
}

// A UTF-8 text from outside (a host's JSON) as it reads after a conversion to
// UTF-16 and back: it ends at its first NUL, and bytes that form no
// character become U+FFFD. Control texts and addresses are taken in this form.
std::string ThroughUtf16(const std::string& utf8);

}  // namespace app
