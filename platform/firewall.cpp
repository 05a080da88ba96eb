/*
 * Keeps firewall rules and authorized applications for the current user in firewall.json under
 * UserStoreFolder(). The objects the factories return hold no state of their own. Every Enumerate
 * rereads the file through ReadLockedJsonFile, and every Add changes it through
 * UpdateLockedJsonFile, both given HasFirewallShape as the test of the document's shape. Setting
 * an environment variable to exactly "1" makes the factories and Rules() return null.
 */
#include "platform/firewall.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/locked_json_file.h"
#include "platform/user_store_folder.h"

namespace platform {
namespace {

std::string StorePath() { return UserStoreFolder() + "/firewall.json"; }

bool Unavailable() {
  const char* flag = std::getenv("ORBWELD_FIREWALL_UNAVAILABLE");
  return flag != nullptr && std::strcmp(flag, "1") == 0;
}

// A member the writer always writes. Missing or null it reads as the type's
// default, as it always has; of another type it makes the store damaged.
bool MemberIs(const Json::Value& entry, const char* name, bool (Json::Value::*is_type)() const) {
  // entry is const, so operator[] returns a null value for a missing member instead of adding one;
  // the pointer to member picks the type test.
  const Json::Value& member = entry[name];
  return member.isNull() || (member.*is_type)();
}

bool IsRule(const Json::Value& entry) {
  if (!entry.isObject()) return false;
  // Members are tested by name only, so an empty object passes as a rule.
  for (const char* text : {"name", "description", "application_name"}) {
    if (!MemberIs(entry, text, &Json::Value::isString)) return false;
  }
  for (const char* number : {"direction", "action", "protocol", "profiles"}) {
    if (!MemberIs(entry, number, &Json::Value::isInt)) return false;
  }
  return MemberIs(entry, "enabled", &Json::Value::isBool) && MemberIs(entry, "edge_traversal", &Json::Value::isBool);
}

bool IsApplication(const Json::Value& entry) {
  return entry.isObject() && MemberIs(entry, "process_image_file_name", &Json::Value::isString) &&
         MemberIs(entry, "name", &Json::Value::isString) && MemberIs(entry, "enabled", &Json::Value::isBool);
}

bool IsListOf(const Json::Value& document, const char* member, bool (*is_entry)(const Json::Value&)) {
  // A missing list is allowed; a present one must be an array whose entries all pass.
  if (!document.isMember(member)) return true;
  const Json::Value& list = document[member];
  if (!list.isArray()) return false;
  for (const Json::Value& entry : list) {
    if (!is_entry(entry)) return false;
  }
  return true;
}

bool HasFirewallShape(const Json::Value& document) {
  return IsListOf(document, "rules", IsRule) && IsListOf(document, "authorized_applications", IsApplication);
}

bool UpdateStore(const std::function<bool(Json::Value&)>& change) {
  return UpdateLockedJsonFile(StorePath(), HasFirewallShape, change);
}

Json::Value ToJson(const FirewallRule& rule) {
  Json::Value out(Json::objectValue);
  out["name"] = rule.name;
  out["description"] = rule.description;
  out["application_name"] = rule.application_name;
  out["direction"] = rule.direction;
  out["action"] = rule.action;
  out["protocol"] = rule.protocol;
  out["profiles"] = rule.profiles;
  out["enabled"] = rule.enabled;
  out["edge_traversal"] = rule.edge_traversal;
  return out;
}

// Missing or null members read as "", 0 or false through asString, asInt and asBool.
FirewallRule RuleFromJson(const Json::Value& in) {
  FirewallRule rule;
  rule.name = in["name"].asString();
  rule.description = in["description"].asString();
  rule.application_name = in["application_name"].asString();
  rule.direction = in["direction"].asInt();
  rule.action = in["action"].asInt();
  rule.protocol = in["protocol"].asInt();
  rule.profiles = in["profiles"].asInt();
  rule.enabled = in["enabled"].asBool();
  rule.edge_traversal = in["edge_traversal"].asBool();
  return rule;
}

// Reads the array `member` of the store; false when the store is damaged.
bool ReadList(const char* member, Json::Value* list) {
  JsonFileContent content = ReadLockedJsonFile(StorePath(), HasFirewallShape);
  // Only a damaged store fails; any other state yields the member if it is an array, else an empty
  // list.
  if (content.state == JsonFileState::kCorrupt) return false;
  const Json::Value& found = content.document[member];
  *list = found.isArray() ? found : Json::Value(Json::arrayValue);
  return true;
}

class StoredRules : public FirewallRules {
 public:
  bool Enumerate(std::vector<FirewallRule>* rules) const override {
    Json::Value list;
    // A null output is refused, and the vector is cleared only after the store was read.
    if (rules == nullptr || !ReadList("rules", &list)) return false;
    rules->clear();
    for (const Json::Value& item : list) rules->push_back(RuleFromJson(item));
    return true;
  }

  bool Add(const FirewallRule& rule) override {
    return UpdateStore([&](Json::Value& document) {
      if (!document["rules"].isArray()) document["rules"] = Json::Value(Json::arrayValue);
      // Rules are appended without looking for one of the same name, so two rules can share a
      // name.
      document["rules"].append(ToJson(rule));
      return true;
    });
  }
};

class StoredPolicy : public FirewallPolicy {
 public:
  std::unique_ptr<FirewallRules> Rules() override {
    if (Unavailable()) return nullptr;
    return std::make_unique<StoredRules>();
  }
};

class StoredApplications : public AuthorizedApplications {
 public:
  bool Enumerate(std::vector<AuthorizedApplication>* applications) const override {
    Json::Value list;
    if (applications == nullptr || !ReadList("authorized_applications", &list)) return false;
    applications->clear();
    for (const Json::Value& item : list) {
      applications->push_back(AuthorizedApplication{item["process_image_file_name"].asString(),
                                                    item["name"].asString(), item["enabled"].asBool()});
    }
    return true;
  }

  bool Add(const AuthorizedApplication& application) override {
    // An application without a path is refused, since the path is the key that entries are matched
    // on.
    if (application.process_image_file_name.empty()) return false;
    return UpdateStore([&](Json::Value& document) {
      Json::Value& list = document["authorized_applications"];
      if (!list.isArray()) list = Json::Value(Json::arrayValue);
      Json::Value entry(Json::objectValue);
      entry["process_image_file_name"] = application.process_image_file_name;
      entry["name"] = application.name;
      entry["enabled"] = application.enabled;
      for (Json::Value& existing : list) {
        // as_const uses the lookup that adds no member; an entry with the same path is replaced
        // whole and keeps its place in the list.
        if (std::as_const(existing)["process_image_file_name"].asString() == application.process_image_file_name) {
          existing = entry;
          return true;
        }
      }
      // A new path goes to the end of the list.
      list.append(entry);
      return true;
    });
  }
};

}  // namespace

int FirewallOsFamily() { return 0; }

std::unique_ptr<FirewallPolicy> FirewallPolicy::Create() {
  // Create, OpenCurrentProfile and Rules() each read the variable again on every call, so setting
  // or clearing it takes effect at run time.
  if (Unavailable()) return nullptr;
  return std::make_unique<StoredPolicy>();
}

std::unique_ptr<AuthorizedApplications> AuthorizedApplications::OpenCurrentProfile() {
  if (Unavailable()) return nullptr;
  return std::make_unique<StoredApplications>();
}

}  // namespace platform
