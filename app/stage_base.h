#pragma once

#include "framework/bus/control_base.h"
#include "platform/message_queue.h"

namespace app {

class WrenlyManager;

// One step of the downloader's work, run by the manager. A stage reports its
// outcome by posting a stage message to the manager's hidden window.
class StageBase : public framework::control_base {
 public:
  StageBase(WrenlyManager* owner, int stage_type) : manager(owner), type(stage_type) {}
  ~StageBase() override { manager = nullptr; }
  StageBase(const StageBase&) = delete;
  StageBase& operator=(const StageBase&) = delete;

  virtual bool Init() = 0;
  virtual bool UnInit() = 0;
  virtual void SetCurrent() = 0;
  // Starts the stage's work; makes the stage current first.
  virtual void run() = 0;

  WrenlyManager* manager;
  int type;

 protected:
  // What every stage's SetCurrent does: the manager's current stage and state
  // become this stage and its type.
  void BecomeCurrentStage();
  // Posts a stage message to the manager's hidden window.
  bool PostToManager(platform::MessageId message, platform::WParam wparam, platform::LParam lparam) const;
};

}  // namespace app
