/*
 * Keeps one process-wide map from panel id to creator function. Register keeps the first creator
 * given for an id, and Create calls it or gives null.
 */
#include "app/ui/sub_tips_wnd.h"

namespace app {

SubTipsWndFactory& SubTipsWndFactory::Get() {
  static SubTipsWndFactory factory;
  return factory;
}

void SubTipsWndFactory::Register(int id, Creator creator) { creators_.emplace(id, std::move(creator)); }

std::shared_ptr<ISubTipsWnd> SubTipsWndFactory::Create(int id) const {
  const auto found = creators_.find(id);
  if (found == creators_.end() || !found->second) return nullptr;
  return found->second();
}

}  // namespace app
