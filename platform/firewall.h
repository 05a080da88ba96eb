#pragma once

#include <memory>
#include <string>
#include <vector>

// In place of the system firewall's objects: an emulated per-user firewall
// kept in "firewall.json" of platform::UserStoreFolder(). It offers the two
// ways in that the program knows — a policy with a collection of rules, and
// the older list of authorized applications of the current profile — and
// touches no real firewall.
//
// Setting ORBWELD_FIREWALL_UNAVAILABLE=1 makes every object creation fail, as
// on a machine whose firewall service is stopped.
namespace platform {

// The operating system family the firewall code tells apart: 1 and 2 name
// two generations of one vendor's system; this platform is neither.
int FirewallOsFamily();

enum FirewallProfile { kFirewallProfileDomain = 1, kFirewallProfilePrivate = 2, kFirewallProfilePublic = 4 };
enum FirewallDirection { kFirewallInbound = 1, kFirewallOutbound = 2 };
enum FirewallAction { kFirewallBlock = 0, kFirewallAllow = 1 };

struct FirewallRule {
  std::string name;
  std::string description;
  std::string application_name;
  int direction = kFirewallInbound;
  int action = kFirewallBlock;
  int protocol = 256;  // any
  int profiles = 0x7FFFFFFF;  // all
  bool enabled = false;
  bool edge_traversal = false;
};

class FirewallRules {
 public:
  virtual ~FirewallRules() = default;
  // Every rule, in the order they were added; false when the list cannot be read.
  virtual bool Enumerate(std::vector<FirewallRule>* rules) const = 0;
  virtual bool Add(const FirewallRule& rule) = 0;
};

class FirewallPolicy {
 public:
  virtual ~FirewallPolicy() = default;
  // Null when the firewall cannot be reached.
  static std::unique_ptr<FirewallPolicy> Create();
  // The policy's rule collection; null when it cannot be had.
  virtual std::unique_ptr<FirewallRules> Rules() = 0;
};

struct AuthorizedApplication {
  std::string process_image_file_name;
  std::string name;
  bool enabled = true;  // the object's default
};

class AuthorizedApplications {
 public:
  virtual ~AuthorizedApplications() = default;
  // The authorized applications of the current profile; null when the
  // firewall cannot be reached.
  static std::unique_ptr<AuthorizedApplications> OpenCurrentProfile();
  virtual bool Enumerate(std::vector<AuthorizedApplication>* applications) const = 0;
  // Adds or replaces the entry for the application's image file.
  virtual bool Add(const AuthorizedApplication& application) = 0;
};

}  // namespace platform
