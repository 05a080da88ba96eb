/*
 * Fault rules come from option text or JSON, are checked by Complete, and are installed as a whole
 * set by FaultRules::Set, which bumps the generation. For each request, Plan takes at most one
 * rule of each kind in a fixed order and counts each use against the rule's limit. ThrottleFor
 * hands out a matching rule's shared Throttle without counting a use. Every FaultRules member
 * shown locks the same mutex, so planning, reading and replacing the rules never overlap.
 */
#include "tools/publisher/fault_rules.h"

#include <charconv>
#include <utility>

namespace publisher {
namespace {

struct KindName {
  FaultKind kind;
  const char* name;
};
// The same table serves parsing and ToJson; a kind that is not in it prints as "?".
constexpr KindName kKindNames[] = {{FaultKind::kStatus, "status"},   {FaultKind::kCut, "cut"},
                                   {FaultKind::kCorrupt, "corrupt"}, {FaultKind::kStall, "stall"},
                                   {FaultKind::kDrip, "drip"},       {FaultKind::kThrottle, "throttle"},
                                   {FaultKind::kOutage, "outage"},   {FaultKind::kRedirect, "redirect"}};

bool KindFromName(const std::string& name, FaultKind& kind) {
  for (const KindName& entry : kKindNames) {
    if (name == entry.name) {
      kind = entry.kind;
      return true;
    }
  }
  return false;
}

const char* KindToName(FaultKind kind) {
  for (const KindName& entry : kKindNames) {
    if (entry.kind == kind) return entry.name;
  }
  return "?";
}

bool ParseNumber(const std::string& text, uint64_t& out) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  // Rejects empty text, signs, trailing characters and values beyond uint64.
  return !text.empty() && error == std::errc() && stop == end;
}

// The checks every rule passes, whatever form it came in.
bool Complete(FaultRule& rule, std::string& why) {
  // "*" stands for any file request; every other path must begin with '/'.
  if (rule.path.empty() || (rule.path != "*" && rule.path.front() != '/')) {
    why = "a fault's path is \"*\" or starts with '/'";
    return false;
  }
  if (rule.kind == FaultKind::kStatus && (rule.value < 100 || rule.value > 599)) {
    why = "a status fault needs a status from 100 to 599";
    return false;
  }
  if (rule.kind == FaultKind::kRedirect && (rule.value < 300 || rule.value > 399)) {
    why = "a redirect fault needs a status from 300 to 399";
    return false;
  }
  if (rule.kind == FaultKind::kDrip && rule.value == 0) {
    why = "a drip needs the milliseconds between two bytes, 1 or more";
    return false;
  }
  if (rule.kind == FaultKind::kThrottle) {
    // A throttle is never consumed, so a count would be meaningless. The single Throttle created
    // here is shared by every request that matches the rule.
    if (rule.value == 0 || rule.count != 0) {
      why = "a throttle needs bytes per second above 0 and has no count";
      return false;
    }
    rule.throttle = std::make_shared<Throttle>(rule.value);
  }
  // Reset so that a rule starts with all of its uses available.
  rule.used = 0;
  return true;
}

bool Matches(const FaultRule& rule, const std::string& path, bool is_file) {
  // "*" matches only file requests; any other path must be exactly equal.
  return rule.path == "*" ? is_file : rule.path == path;
}

// The first rule of `kind` for `path` that has uses left, marked as used.
FaultRule* Take(std::vector<FaultRule>& rules, FaultKind kind, const std::string& path, bool is_file) {
  for (FaultRule& rule : rules) {
    // Count 0 means unlimited. With count 2, the first two matching requests take the rule and the
    // third skips it. Rules are searched in list order, so an earlier rule of the same kind
    // shadows later ones until its uses run out.
    if (rule.kind == kind && Matches(rule, path, is_file) && (rule.count == 0 || rule.used < rule.count)) {
      ++rule.used;
      return &rule;
    }
  }
  return nullptr;
}

}  // namespace

std::string FaultPlan::Names() const {
  std::string names;
  auto add = [&](bool present, const char* name) {
    if (!present) return;
    if (!names.empty()) names += ',';
    names += name;
  };
  // Names come out comma-separated in the order Plan applies them, for example
  // "stall,cut,corrupt".
  add(outage_ms.has_value(), "outage");
  add(redirect_status.has_value(), "redirect");
  add(stall_ms.has_value(), "stall");
  add(drip_ms.has_value(), "drip");
  add(status.has_value(), "status");
  add(cut_after.has_value(), "cut");
  add(corrupt, "corrupt");
  return names;
}

bool ParseFaultOption(const std::string& text, FaultRule& rule, std::string& why) {
  std::vector<std::string> fields;
  size_t start = 0;
  // The path is last and may itself hold commas.
  while (fields.size() < 3) {
    const size_t comma = text.find(',', start);
    if (comma == std::string::npos) break;
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(text.substr(start));
  rule = FaultRule();
  // Set before parsing so that every early false carries this format message; Complete replaces it
  // with its own reason.
  why = "a fault is kind[,value[,count[,path]]]: " + text;
  if (!KindFromName(fields[0], rule.kind)) return false;
  if (fields.size() > 1 && !ParseNumber(fields[1], rule.value)) return false;
  if (fields.size() > 2 && !ParseNumber(fields[2], rule.count)) return false;
  if (fields.size() > 3) rule.path = fields[3];
  return Complete(rule, why);
}

bool ParseFaultJson(const Json::Value& json, FaultRule& rule, std::string& why) {
  rule = FaultRule();
  why = "a fault is an object with a \"kind\" and optional numbers \"value\", \"count\" and a text \"path\"";
  if (!json.isObject() || !json["kind"].isString() || !KindFromName(json["kind"].asString(), rule.kind)) return false;
  // "value" and "count" are optional, but when present each must fit an unsigned 64-bit integer,
  // or parsing fails.
  for (const auto& [name, field] : {std::pair{"value", &rule.value}, std::pair{"count", &rule.count}}) {
    if (!json.isMember(name)) continue;
    if (!json[name].isUInt64()) return false;
    *field = json[name].asUInt64();
  }
  if (json.isMember("path")) {
    if (!json["path"].isString()) return false;
    rule.path = json["path"].asString();
  }
  return Complete(rule, why);
}

void FaultRules::Set(std::vector<FaultRule> rules) {
  const std::lock_guard<std::mutex> lock(mutex_);
  rules_ = std::move(rules);
  // The generation lets a plan be matched to the rule set it was taken from.
  ++generation_;
}

FaultPlan FaultRules::Plan(const std::string& path, bool is_file) {
  const std::lock_guard<std::mutex> lock(mutex_);
  FaultPlan plan;
  plan.generation = generation_;
  // Either ends the request before anything else could happen to it.
  if (const FaultRule* outage = Take(rules_, FaultKind::kOutage, path, is_file)) {
    plan.outage_ms = outage->value;
    return plan;
  }
  if (const FaultRule* redirect = Take(rules_, FaultKind::kRedirect, path, is_file)) {
    plan.redirect_status = static_cast<int>(redirect->value);
    return plan;
  }
  // A stall can combine with a status fault or with the body faults below.
  if (const FaultRule* stall = Take(rules_, FaultKind::kStall, path, is_file)) plan.stall_ms = stall->value;
  if (const FaultRule* status = Take(rules_, FaultKind::kStatus, path, is_file)) {
    plan.status = static_cast<int>(status->value);
    // Returning here leaves drip, cut and corrupt rules untouched, so their uses are saved for a
    // response that has a body.
    return plan;  // no body to spoil
  }
  if (const FaultRule* drip = Take(rules_, FaultKind::kDrip, path, is_file)) plan.drip_ms = drip->value;
  if (const FaultRule* cut = Take(rules_, FaultKind::kCut, path, is_file)) plan.cut_after = cut->value;
  plan.corrupt = Take(rules_, FaultKind::kCorrupt, path, is_file) != nullptr;
  return plan;
}

std::shared_ptr<Throttle> FaultRules::ThrottleFor(const std::string& path, bool is_file) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const FaultRule& rule : rules_) {
    // The first matching throttle wins, and taking it does not increase its used count.
    if (rule.kind == FaultKind::kThrottle && Matches(rule, path, is_file)) return rule.throttle;
  }
  return nullptr;
}

uint64_t FaultRules::generation() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

Json::Value FaultRules::ToJson() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  Json::Value list(Json::arrayValue);
  for (const FaultRule& rule : rules_) {
    Json::Value entry(Json::objectValue);
    entry["kind"] = KindToName(rule.kind);
    entry["value"] = Json::UInt64{rule.value};
    entry["count"] = Json::UInt64{rule.count};
    entry["path"] = rule.path;
    // "used" shows how many requests have taken the rule since it was installed.
    entry["used"] = Json::UInt64{rule.used};
    list.append(entry);
  }
  return list;
}

}  // namespace publisher
