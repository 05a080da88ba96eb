#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "tools/publisher/throttle.h"

// Failures the publisher provokes on purpose, so that tests can see how a
// client copes. A rule names a kind, a value, the requests it applies to (an
// exact URL path, or "*" for every game and launcher file) and how many of
// them (0: every one while the rule stands):
//   status    answer with the HTTP status `value` and no file
//   cut       send `value` bytes of the body, then drop the connection
//   corrupt   send the right number of bytes, every one of them inverted
//   stall     take the request and send nothing for `value` ms (0: until the
//             rules are set again or the publisher stops)
//   drip      send the body one byte every `value` ms (at least 1), until
//             the rules are set again (then the rest comes at full speed)
//   throttle  all matching transfers together get `value` bytes a second;
//             it has no count
//   outage    the publisher goes away: it stops listening (connections are
//             refused; answers under way and requests on open connections are
//             cut) for at least `value` ms (0: until it stops), then listens
//             again on the same port
//   redirect  answer with the redirect status `value` (300 to 399) to the
//             same path and query at the server's redirect target
namespace publisher {

enum class FaultKind { kStatus, kCut, kCorrupt, kStall, kDrip, kThrottle, kOutage, kRedirect };

struct FaultRule {
  FaultKind kind = FaultKind::kStatus;
  uint64_t value = 0;
  uint64_t count = 0;  // 0: always
  std::string path = "*";
  uint64_t used = 0;                   // requests it has been applied to
  std::shared_ptr<Throttle> throttle;  // for kThrottle
};

// What one request gets.
struct FaultPlan {
  std::optional<uint64_t> stall_ms;
  std::optional<uint64_t> drip_ms;
  std::optional<int> status;
  std::optional<uint64_t> cut_after;
  bool corrupt = false;
  std::optional<uint64_t> outage_ms;
  std::optional<int> redirect_status;
  uint64_t generation = 0;  // of the rules the plan was made from

  // "stall,status" and so on, for the request record.
  std::string Names() const;
};

// "kind[,value[,count[,path]]]" as given on the command line; false with `why`.
bool ParseFaultOption(const std::string& text, FaultRule& rule, std::string& why);
// {"kind":..., "value":..., "count":..., "path":...}; false with `why`.
bool ParseFaultJson(const Json::Value& json, FaultRule& rule, std::string& why);

class FaultRules {
 public:
  // Replaces every rule and releases stalled requests.
  void Set(std::vector<FaultRule> rules);
  // Takes one use of each rule that applies to a request for `path`.
  FaultPlan Plan(const std::string& path, bool is_file);
  // The throttle of the first throttle rule for `path`, or null.
  std::shared_ptr<Throttle> ThrottleFor(const std::string& path, bool is_file) const;
  uint64_t generation() const;
  Json::Value ToJson() const;

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
  uint64_t generation_ = 0;
};

}  // namespace publisher
