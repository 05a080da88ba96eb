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

  // Prepares the stage (settings, windows); false when it cannot work.
  virtual bool Init() = 0;
  // Releases what Init and run acquired; most stages hold nothing that
  // outlives them, so the default has nothing to release.
  virtual bool UnInit() { return true; }
  // The manager's current stage and state become this stage and its type.
  // Every stage does exactly this, so it is written once here.
  virtual void SetCurrent();
  // Starts the stage's work; makes the stage current first.
  virtual void run() = 0;

  WrenlyManager* manager;
  int type;

 protected:
  // Posts a stage message to the manager's hidden window.
  bool PostToManager(platform::MessageId message, platform::WParam wparam, platform::LParam lparam) const;
};

}  // namespace app
