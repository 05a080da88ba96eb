/*
 * Forwards the privilege name unchanged to the platform layer's call.
 */
#include "framework/system/privilege.h"

#include "platform/privileges.h"

namespace framework {

bool EnablePrivilege(const std::string& name) { return platform::EnableProcessPrivilege(name); }

}  // namespace framework
