#pragma once

#include <memory>
#include <string>

#include "platform/message_queue.h"

namespace app {

class WrenlyManager;

// The overlay that shows a warning or a question over the main window.
class CTipsWnd : public std::enable_shared_from_this<CTipsWnd> {
 public:
  explicit CTipsWnd(WrenlyManager* owner) : owner_(owner) {}
  virtual ~CTipsWnd() = default;

  // Places the overlay over `host`; false when it cannot be made.
  virtual bool Attach(platform::WindowHandle host);
  // Shows (or hides) the overlay with the JSON text of a WarningTipsInfo.
  virtual void Show(bool visible, const std::string& json);
  virtual platform::WindowHandle GetHWND() const;
  bool WindowExists() const;

 protected:
  WrenlyManager* owner_;
};

}  // namespace app
