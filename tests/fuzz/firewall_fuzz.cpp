// The emulated per-user firewall ("firewall.json"), which any program of the
// user may have written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_files.h"
#include "platform/firewall.h"

// Runs once before any input. It points the state folder at the fuzz folder and removes
// ORBWELD_FIREWALL_UNAVAILABLE from the environment.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ORBWELD_STATE_DIR", FuzzFolder().c_str(), 1);
  unsetenv("ORBWELD_FIREWALL_UNAVAILABLE");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input replaces the whole file before the policy is created, so whatever an earlier run's
  // Add wrote is overwritten.
  WriteFuzzFile(FuzzFolder() + "/firewall.json", FuzzBytes(data, size));
  // The listings and additions are discarded. Each run only drives reading and extending a file of
  // any content.
  if (auto policy = platform::FirewallPolicy::Create()) {
    if (auto rules = policy->Rules()) {
      std::vector<platform::FirewallRule> listed;
      (void)rules->Enumerate(&listed);
      platform::FirewallRule rule;
      rule.name = "Orbweld Downloader";
      rule.application_name = "/opt/orbweld/orbweld-downloader";
      rule.enabled = true;
      (void)rules->Add(rule);
    }
  }
  if (auto applications = platform::AuthorizedApplications::OpenCurrentProfile()) {
    std::vector<platform::AuthorizedApplication> listed;
    (void)applications->Enumerate(&listed);
    (void)applications->Add({"/opt/orbweld/orbweld-downloader", "Orbweld Downloader", true});
  }
  return 0;
}
