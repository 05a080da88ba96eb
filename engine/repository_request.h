#pragma once

#include <cstdint>
#include <string>

#include "engine/engine_error_codes.h"
#include "engine/network_options.h"
#include "engine/session_control.h"
#include "engine/transfer_judge.h"

// Phase 1: asks the repository address for the repository information.
namespace engine {

// The request body: "game_id", "branch_id" and "target_branch_id" (the same
// branch), "need_launcher", zeros for the account and region members, two
// empty version texts; compact JSON with members in key order and a final
// line feed.
std::string RepositoryRequestBody(int32_t game_id, int32_t branch_id, int32_t need_launcher);

// "need_launcher" of the session options; 1 when the options do not say.
int32_t NeedLauncherOption(const std::string& session_options);

struct RepositoryAnswer {
  ErrorCode error = kErrorNone;
  std::string why;
  bool stopped = false;
  std::string body;
};

// POSTs the body and collects the answer. A server that cannot be reached is
// tried again as `judge` answers until its patience runs out; gives up at
// once when the session is stopped.
RepositoryAnswer RequestRepository(const std::string& address, const std::string& body, const NetworkSettings& network,
                                   const SessionControl& control, TransferJudge& judge);

}  // namespace engine
