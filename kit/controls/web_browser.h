#pragma once

#include <string>
#include <vector>

#include "kit/controls/control.h"

namespace kit {

class CWebBrowserUI;

// Receives the browser control's navigation events. Every operation does
// nothing unless overridden; navigation is never cancelled.
class CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandler() = default;
  virtual void BeforeNavigate2(CWebBrowserUI* browser, const std::string& url);
  virtual void NavigateError(CWebBrowserUI* browser, const std::string& url, int status);
  virtual void NavigateComplete2(CWebBrowserUI* browser, const std::string& url);
  virtual void DocumentComplete(CWebBrowserUI* browser, const std::string& url);
};

// The place of an embedded web browser. No web engine exists here: the
// control records the addresses it is asked to show and paints only its
// background. "about:blank" completes; every other address reports a
// navigation error to the handler, since no page can be loaded.
class CWebBrowserUI : public CControlUI {
 public:
  static constexpr int kNotAvailable = -1;

  std::string_view GetClass() const override { return "WebBrowserUI"; }

  // Kept for callers that create the browser at once; there is nothing to
  // create, so the browser always exists.
  void SetDelayCreate(bool delay) { delay_create_ = delay; }
  bool IsDelayCreate() const { return delay_create_; }
  void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) { handler_ = handler; }
  CWebBrowserEventHandler* GetWebBrowserEventHandler() const { return handler_; }

  void Navigate2(const std::string& url);
  const std::vector<std::string>& GetNavigations() const { return navigations_; }
  const std::string& GetCurrentUrl() const { return current_url_; }

 private:
  bool delay_create_ = true;
  CWebBrowserEventHandler* handler_ = nullptr;
  std::vector<std::string> navigations_;
  std::string current_url_;
};

}  // namespace kit
