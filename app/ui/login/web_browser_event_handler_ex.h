#pragma once

#include <string>

#include "kit/controls/web_browser.h"

namespace app {

// The kit's browser event handler with the page's script callback added.
class CWebBrowserEventHandlerEx : public kit::CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandlerEx() = default;
  // A call of the page's script: a command and its data (UTF-8).
  virtual void OnJsCallback(const std::string& cmd, const std::string& data) {
    (void)cmd;
    (void)data;
  }
};

}  // namespace app
