#pragma once

#include <functional>
#include <map>
#include <memory>

#include "app/ui/login/sub_wnd.h"

namespace app {

// Ids of the log-in panels in the factory.
inline constexpr int kSubWndQuickLogin = 2;
inline constexpr int kSubWndSecurityCheck = 3;
inline constexpr int kSubWndLogining = 4;
inline constexpr int kSubWndLoginFail = 5;
inline constexpr int kSubWndPictCheck = 6;

using SubWndCreator = std::function<std::shared_ptr<ISubWnd>()>;

// The process-wide registry of panel creators by id. Each panel class fills
// in its own entry from a static initialiser, before the program's entry
// point runs; nothing asks for a panel while the program runs.
std::map<int, SubWndCreator>& SubWndFactory();

// Stores `creator` under `id` unless the id already has one, which stays.
// True when it was stored.
bool RegisterSubWndCreator(int id, SubWndCreator creator);

// A new panel of class T, owned by the shared pointer its
// enable_shared_from_this part is bound to.
template <class T>
std::shared_ptr<ISubWnd> CreateSubWnd() {
  return std::make_shared<T>();
}

// The static initialiser of one panel class's entry.
class SubWndRegistration {
 public:
  SubWndRegistration(int id, SubWndCreator creator) { RegisterSubWndCreator(id, std::move(creator)); }
};

}  // namespace app
