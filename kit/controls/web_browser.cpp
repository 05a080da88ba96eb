/*
 * Reports navigation events without any page engine: each requested address is recorded and made
 * current. The handler, if there is one, then hears a completion for about:blank and an error with
 * kNotAvailable for any other address.
 */
#include "kit/controls/web_browser.h"

namespace kit {

void CWebBrowserEventHandler::BeforeNavigate2(CWebBrowserUI*, const std::string&) {}
void CWebBrowserEventHandler::NavigateError(CWebBrowserUI*, const std::string&, int) {}
void CWebBrowserEventHandler::NavigateComplete2(CWebBrowserUI*, const std::string&) {}
void CWebBrowserEventHandler::DocumentComplete(CWebBrowserUI*, const std::string&) {}

void CWebBrowserUI::Navigate2(const std::string& url) {
  navigations_.push_back(url);
  current_url_ = url;
  if (handler_ == nullptr) return;
  handler_->BeforeNavigate2(this, url);
  if (url == "about:blank") {
    handler_->NavigateComplete2(this, url);
    handler_->DocumentComplete(this, url);
  } else {
    handler_->NavigateError(this, url, kNotAvailable);
  }
}

}  // namespace kit
