#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/notify.h"
#include "kit/paint_manager.h"

namespace app {

// The window that holds the log-in panels' controls in its skin and acts on
// what the user chooses in them. Panels call it only from the UI thread.
class ISubWndHost {
 public:
  // The host window's paint manager, in which the panels find their controls
  // by name; null when the window has none.
  virtual kit::CPaintManagerUI* GetPaintManager() = 0;
  // Two operations no panel calls; they keep their places in the interface.
  virtual void ReservedHostOperation1() = 0;
  virtual void ReservedHostOperation2() = 0;
  // `uin`: decimal text of the chosen saved account's uin.
  virtual void LoginWithUin(const std::string& uin) = 0;
  virtual void EndPictCheck() = 0;
  virtual void RetryLogin() = 0;

 protected:
  ~ISubWndHost() = default;
};

// A log-in panel: drives a group of controls in its host's skin. A panel is
// always released through the shared pointer its creator made, never through
// this interface, so the destructor is protected and needs no virtual slot.
class ISubWnd {
 public:
  // Keeps a weak reference to the host and finds the panel's controls.
  virtual void Init(std::shared_ptr<ISubWndHost> host) { (void)host; }
  // `param`: the host's UTF-8 JSON for the panel, possibly empty.
  virtual void Show(bool visible, const std::string& param) {
    (void)visible;
    (void)param;
  }
  virtual void Notify(kit::Notification& notification) { (void)notification; }
  // Three operations no panel overrides; they keep their places.
  virtual void ReservedOperation1(uintptr_t, uintptr_t, uintptr_t) {}
  virtual void ReservedOperation2() {}
  virtual void ReservedOperation3() {}
  virtual void ShowRiskFound() {}
  virtual void ShowScanning() {}
  virtual void ShowScanFinished() {}
  virtual bool HandleMessage(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return false; }

 protected:
  ~ISubWnd() = default;
};

}  // namespace app
