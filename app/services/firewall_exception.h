#pragma once

#include <string>

namespace platform {
class FirewallPolicy;
}

namespace app {

// Lets the program through the firewall at start-up. Every function only
// reports success; nothing is logged and nothing is ever removed again.

// 2 where the per-rule policy is the way in, 1 or 0 where the list of
// authorized applications is.
int GetOsFamily();

// Adds the inbound TCP and UDP allow rules "Quilldrop" for `path`, unless a
// rule for it that covers the private profile exists. False only when the
// policy cannot be had.
bool AddFirewallException(const std::string& path);

bool FirewallRuleExists(platform::FirewallPolicy& policy, const std::string& path);
bool AddFirewallRule(platform::FirewallPolicy& policy, const std::string& path, int protocol);

// Adds `path` to the authorized applications of the current profile.
bool AddFirewallAuthorizedApp(const std::string& path);

}  // namespace app
