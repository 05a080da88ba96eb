/*
 * Lets an executable through the platform firewall, either as inbound allow rules in the per-rule
 * policy or as an entry in the current profile's authorized applications. AddFirewallException
 * opens the policy, asks FirewallRuleExists for a rule with kRuleName for the path, and otherwise
 * adds a TCP and a UDP rule through AddFirewallRule. The results of the two additions never reach
 * its caller.
 */
#include "app/services/firewall_exception.h"

#include <vector>

#include "platform/firewall.h"

namespace app {

namespace {

constexpr const char* kRuleName = "Quilldrop";
// IP protocol numbers, stored as they are in each rule's protocol field.
constexpr int kTcp = 6;
constexpr int kUdp = 17;

}  // namespace

int GetOsFamily() { return platform::FirewallOsFamily(); }

bool AddFirewallException(const std::string& path) {
  std::unique_ptr<platform::FirewallPolicy> policy = platform::FirewallPolicy::Create();
  if (!policy) return false;
  // Name, path and the private-profile bit must all match; a rule for this path without the
  // private profile counts as absent, so a new pair is added beside it.
  if (!FirewallRuleExists(*policy, path)) {
    // The UDP rule is tried even when the TCP one fails.
    AddFirewallRule(*policy, path, kTcp);
    AddFirewallRule(*policy, path, kUdp);
  }
  // True whenever the policy could be created, whatever the two additions returned.
  return true;
}

bool FirewallRuleExists(platform::FirewallPolicy& policy, const std::string& path) {
  std::unique_ptr<platform::FirewallRules> rules = policy.Rules();
  std::vector<platform::FirewallRule> list;
  // A rule list that cannot be read counts as "no rule", which makes the caller add the pair.
  if (!rules || !rules->Enumerate(&list)) return false;
  for (const platform::FirewallRule& rule : list) {
    if (rule.name == kRuleName && rule.application_name == path &&
        (rule.profiles & platform::kFirewallProfilePrivate) != 0) {
      return true;
    }
  }
  return false;
}

bool AddFirewallRule(platform::FirewallPolicy& policy, const std::string& path, int protocol) {
  std::unique_ptr<platform::FirewallRules> rules = policy.Rules();
  if (!rules) return false;
  platform::FirewallRule rule;
  rule.name = kRuleName;
  rule.description = kRuleName;
  rule.application_name = path;
  rule.direction = platform::kFirewallInbound;
  rule.action = platform::kFirewallAllow;
  rule.protocol = protocol;
  // Private is among the profiles, so FirewallRuleExists, which checks only that bit, finds these
  // rules on the next start.
  rule.profiles = platform::kFirewallProfilePrivate | platform::kFirewallProfilePublic;
  rule.enabled = true;
  rule.edge_traversal = true;
  return rules->Add(rule);
}

bool AddFirewallAuthorizedApp(const std::string& path) {
  std::unique_ptr<platform::AuthorizedApplications> applications =
      platform::AuthorizedApplications::OpenCurrentProfile();
  if (!applications) return false;
  platform::AuthorizedApplication application;
  application.process_image_file_name = path;
  application.name = kRuleName;
  return applications->Add(application);
}

}  // namespace app
