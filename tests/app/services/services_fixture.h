/*
 * Fixture for service tests. It owns a state folder, a call log, a test script, and a
 * WrenlyManager built from a TestFactory over that log and script. It also holds a stub that
 * answers game-info requests with fields a test may change.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/services/repo_messages.h"
#include "app/services/report_messages.h"
#include "app/support/test_stages.h"
#include "app/wrenly_manager.h"
#include "common/state_folder.h"
#include "framework/bus/control_base.h"

// A manager to own the services, with the game information its tests choose:
// served after the manager's own registration, which it replaces.
class GameInfoStub : public framework::control_base {
 public:
  GameInfoStub() {
    register_typed_service<app::i_service_get_wrenly_game_info>(
        [this](std::shared_ptr<app::i_service_get_wrenly_game_info> info) {
          // Counted per request, so a test can see whether the stub answered.
          ++calls;
          info->game_id = game_id;
          info->branch_id = branch_id;
          info->is_for_launcher = is_for_launcher;
          info->wrenly_need_size = wrenly_need_size;
          info->promote_id = promote_id;
        });
  }
  uint64_t game_id = 1001;
  int32_t branch_id = 3;
  int32_t is_for_launcher = 1;
  uint64_t wrenly_need_size = 4096;
  std::string promote_id = "promo";
  int calls = 0;
};

class ServicesFixture {
 protected:
  ScopedStateFolder state_;
  app::CallLog log_;
  app::TestScript script_;
  // Declared after log_ and script_, so the factory's references point at members already built,
  // which are destroyed after the manager.
  std::shared_ptr<app::WrenlyManager> manager_ =
      std::make_shared<app::WrenlyManager>(std::make_unique<app::TestFactory>(log_, script_));
  GameInfoStub game_info_;
};
