#pragma once

#include <string>

namespace app {

class WrenlyManager;

// The promote id of this installation, derived from how the program was
// started; empty when none can be found.
std::string GetPromoteID(WrenlyManager& manager);
// Keeps the promote id for the launcher.
bool WritePromoteId(const std::string& promote_id);

}  // namespace app
