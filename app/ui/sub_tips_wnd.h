#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "kit/notify.h"

namespace kit {
class CPaintManagerUI;
}

namespace app {

// What the tips window offers to the panels it shows.
class ITipsWnd {
 public:
  virtual ~ITipsWnd() = default;
  virtual kit::CPaintManagerUI* GetPaintManager() { return nullptr; }
  virtual void CloseTips() {}
};

// One panel of the tips window.
class ISubTipsWnd {
 public:
  virtual ~ISubTipsWnd() = default;
  virtual void Init(const std::shared_ptr<ITipsWnd>& host) = 0;
  virtual void Show(bool visible, const std::string& json) = 0;
  virtual void Notify(kit::Notification& notification) = 0;
  // The window was closed by its own close button.
  virtual void OnTipsClosed() {}
};

// The process-wide panel creators, by panel id.
class SubTipsWndFactory {
 public:
  using Creator = std::function<std::shared_ptr<ISubTipsWnd>()>;
  static SubTipsWndFactory& Get();
  // Keeps an existing creator of the id.
  void Register(int id, Creator creator);
  // Null when the id has no creator or the creator made nothing.
  std::shared_ptr<ISubTipsWnd> Create(int id) const;

 private:
  std::map<int, Creator> creators_;
};

}  // namespace app
