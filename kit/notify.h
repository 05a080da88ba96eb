#pragma once

#include <cstdint>
#include <string>

namespace kit {

class CControlUI;

// One notification of a control to the receivers of its window.
// Types: "click", "selectchanged", "killfocus", "textchanged", "itemselect"
// (wparam is the newly selected index, lparam the previous one).
struct Notification {
  std::string type;
  CControlUI* sender = nullptr;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// A receiver of a window's notifications; they are delivered synchronously,
// in registration order, on the UI thread.
class INotifyUI {
 public:
  virtual void Notify(Notification& notification) = 0;

 protected:
  ~INotifyUI() = default;
};

}  // namespace kit
