#pragma once

#include <string_view>

// In place of the process token's privileges: a small table of the named
// privileges this program asks for, and whether the process holds them.
// "SeCreateGlobalPrivilege" is held unless a test denies it.
namespace platform {

// True when the privilege is known and held, so enabling it succeeds.
bool EnableProcessPrivilege(std::string_view name);

// Test seam: grant or deny a privilege by name.
void SetPrivilegeHeldForTesting(std::string_view name, bool held);

}  // namespace platform
