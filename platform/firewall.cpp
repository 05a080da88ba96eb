#include "platform/firewall.h"

#include <cstdlib>
#include <cstring>

#include "platform/locked_json_file.h"
#include "platform/user_store_folder.h"

namespace platform {
namespace {

std::string StorePath() { return UserStoreFolder() + "/firewall.json"; }

bool Unavailable() {
  const char* flag = std::getenv("ORBWELD_FIREWALL_UNAVAILABLE");
  return flag != nullptr && std::strcmp(flag, "1") == 0;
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
  JsonFileContent content = ReadLockedJsonFile(StorePath());
  if (content.state == JsonFileState::kCorrupt) return false;
  try {
    const Json::Value& found = content.document[member];
    *list = found.isArray() ? found : Json::Value(Json::arrayValue);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

class StoredRules : public FirewallRules {
 public:
  bool Enumerate(std::vector<FirewallRule>* rules) const override {
    Json::Value list;
    if (rules == nullptr || !ReadList("rules", &list)) return false;
    rules->clear();
    for (const Json::Value& item : list) {
      if (item.isObject()) rules->push_back(RuleFromJson(item));
    }
    return true;
  }

  bool Add(const FirewallRule& rule) override {
    return UpdateLockedJsonFile(StorePath(), [&](Json::Value& document) {
      if (!document["rules"].isArray()) document["rules"] = Json::Value(Json::arrayValue);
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
      if (!item.isObject()) continue;
      applications->push_back(AuthorizedApplication{item["process_image_file_name"].asString(),
                                                    item["name"].asString(), item["enabled"].asBool()});
    }
    return true;
  }

  bool Add(const AuthorizedApplication& application) override {
    if (application.process_image_file_name.empty()) return false;
    return UpdateLockedJsonFile(StorePath(), [&](Json::Value& document) {
      Json::Value& list = document["authorized_applications"];
      if (!list.isArray()) list = Json::Value(Json::arrayValue);
      Json::Value entry(Json::objectValue);
      entry["process_image_file_name"] = application.process_image_file_name;
      entry["name"] = application.name;
      entry["enabled"] = application.enabled;
      for (Json::Value& existing : list) {
        if (existing["process_image_file_name"].asString() == application.process_image_file_name) {
          existing = entry;
          return true;
        }
      }
      list.append(entry);
      return true;
    });
  }
};

}  // namespace

int FirewallOsFamily() { return 0; }

std::unique_ptr<FirewallPolicy> FirewallPolicy::Create() {
  if (Unavailable()) return nullptr;
  return std::make_unique<StoredPolicy>();
}

std::unique_ptr<AuthorizedApplications> AuthorizedApplications::OpenCurrentProfile() {
  if (Unavailable()) return nullptr;
  return std::make_unique<StoredApplications>();
}

}  // namespace platform
