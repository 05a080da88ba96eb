/*
 * Stage helpers that reach the manager. Both do nothing without one, and in that case
 * PostToManager returns false.
 */
#include "app/stage_base.h"

#include "app/wrenly_manager.h"

namespace app {

void StageBase::SetCurrent() {
  if (manager != nullptr) {
    manager->MakeCurrentStage(this);
  }
}

bool StageBase::PostToManager(platform::MessageId message, platform::WParam wparam,
                              platform::LParam lparam) const {
  return manager != nullptr && platform::PostMessage(manager->HiddenWindow(), message, wparam, lparam);
}

}  // namespace app
