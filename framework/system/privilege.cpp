#include "framework/system/privilege.h"

#include "platform/privileges.h"

bool EnablePrivilege(const std::string& name) { return platform::EnableProcessPrivilege(name); }
