/*
 * Keeps the key store as one JSON document, read through ReadLockedJsonFile and changed only
 * inside UpdateLockedJsonFile callbacks, both given HasRegistryShape. Paths are normalised to
 * backslash form first. Key and value names are found by scanning members without regard to case,
 * so a name keeps the spelling it was first stored with. A RegistryKey holds only its normalised
 * path, and each operation rereads or rewrites the store, so a key removed meanwhile makes later
 * reads and sets fail.
 */
#include "platform/registry.h"

#include <cstdint>
#include <limits>
#include <unordered_map>

#include "platform/ascii_case.h"
#include "platform/locked_json_file.h"
#include "platform/user_store_folder.h"

// Layout of the file: {"keys": {"<path as created>": {"<value name>":
// {"type": "text"|"integer", "data": ...}}}}. Parents are separate entries,
// so that an empty key exists on its own.
namespace platform {
namespace {

std::string StorePath() { return UserStoreFolder() + "/registry.json"; }

// Slashes become backslashes, and leading, doubled and trailing separators are dropped: "/A//b\"
// becomes "A\b".
std::string Normalise(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool SameName(const std::string& a, const std::string& b) { return EqualsIgnoringAsciiCase(a, b); }

bool IsStoredValue(const Json::Value& stored) {
  if (!stored.isObject() || !stored["type"].isString()) return false;
  const std::string type = stored["type"].asString();
  const Json::Value& data = stored["data"];
  if (type == "text") return data.isString();
  // Integer data must fit the uint32_t field of RegistryValue; 4294967296 is refused.
  return type == "integer" && data.isIntegral() && data.isUInt64() &&
         data.asUInt64() <= std::numeric_limits<uint32_t>::max();
}

// Only what Set writes: keys are objects of values, each value a typed object
// whose data fits its type. Anything else is a damaged store.
bool HasRegistryShape(const Json::Value& document) {
  // A document without "keys" is an empty store and is accepted.
  if (!document.isMember("keys")) return true;
  const Json::Value& keys = document["keys"];
  if (!keys.isObject()) return false;
  for (const Json::Value& key : keys) {
    if (!key.isObject()) return false;
    for (const Json::Value& stored : key) {
      if (!IsStoredValue(stored)) return false;
    }
  }
  return true;
}

JsonFileContent ReadStore() { return ReadLockedJsonFile(StorePath(), HasRegistryShape); }

bool UpdateStore(const std::function<bool(Json::Value&)>& change) {
  return UpdateLockedJsonFile(StorePath(), HasRegistryShape, change);
}

// The member of `object` whose name matches `name` without regard to case.
const Json::Value* FindMember(const Json::Value& object, const std::string& name, std::string* actual = nullptr) {
  if (!object.isObject()) return nullptr;
  for (const std::string& member : object.getMemberNames()) {
    if (SameName(member, name)) {
      if (actual != nullptr) *actual = member;
      return &object[member];
    }
  }
  return nullptr;
}

Json::Value* FindMember(Json::Value& object, const std::string& name) {
  std::string actual;
  // The mutable overload asks the const search for the stored spelling, then indexes by it, so a
  // search never adds a member.
  if (FindMember(static_cast<const Json::Value&>(object), name, &actual) == nullptr) return nullptr;
  return &object[actual];
}

Json::Value& Keys(Json::Value& document) {
  // A missing or non-object "keys" is replaced by an empty object, so code inside an update always
  // gets an object to search and add to.
  if (!document["keys"].isObject()) document["keys"] = Json::Value(Json::objectValue);
  return document["keys"];
}

std::optional<RegistryValue> ToValue(const Json::Value& stored) {
  if (!stored.isObject()) return std::nullopt;
  RegistryValue value;
  // Any type other than "integer" is read as text when its data is a string.
  if (stored["type"].asString() == "integer") {
    value.type = RegistryValueType::kInteger;
    value.integer = static_cast<uint32_t>(stored["data"].asLargestUInt());
    return value;
  }
  if (stored["data"].isString()) {
    value.text = stored["data"].asString();
    return value;
  }
  return std::nullopt;
}

// Stores `value` as `name` of `key`, under the spelling the name already
// has there.
void PutValue(Json::Value& key, const std::string& name, const RegistryValue& value) {
  std::string actual = name;
  // When a member already matches, actual takes its stored spelling, so setting "Path" over an
  // existing "PATH" replaces "PATH"; otherwise the caller's spelling is used.
  FindMember(static_cast<const Json::Value&>(key), name, &actual);
  Json::Value stored(Json::objectValue);
  if (value.type == RegistryValueType::kInteger) {
    stored["type"] = "integer";
    stored["data"] = Json::UInt(value.integer);
  } else {
    stored["type"] = "text";
    stored["data"] = value.text;
  }
  key[actual] = stored;
}

}  // namespace

std::optional<RegistryKey> RegistryKey::Open(const std::string& path) {
  std::string normal = Normalise(path);
  JsonFileContent content = ReadStore();
  // The empty path is the hive itself, which opens without being looked up in the store.
  if (normal.empty()) return RegistryKey(normal);
  if (FindMember(content.document["keys"], normal) == nullptr) return std::nullopt;
  return RegistryKey(normal);
}

std::optional<RegistryKey> RegistryKey::Create(const std::string& path) {
  std::string normal = Normalise(path);
  bool ok = UpdateStore([&](Json::Value& document) {
    Json::Value& keys = Keys(document);
    size_t end = 0;
    while (end != std::string::npos) {
      // The search starts at end + 1, so each pass takes the prefix up to the next backslash and
      // the last pass takes the whole path: "A\B\C" adds "A", "A\B", then "A\B\C". An empty path
      // yields one empty prefix, which is skipped.
      end = normal.find('\\', end + 1);
      std::string prefix = normal.substr(0, end);
      if (!prefix.empty() && FindMember(keys, prefix) == nullptr) {
        keys[prefix] = Json::Value(Json::objectValue);
      }
    }
    return true;
  });
  if (!ok) return std::nullopt;
  return RegistryKey(normal);
}

bool RegistryKey::Set(const std::string& name, const RegistryValue& value) const {
  bool key_exists = false;
  bool saved = UpdateStore([&](Json::Value& document) {
    // key_exists tells a missing key apart from a failed write; both make Set return false.
    Json::Value* key = FindMember(Keys(document), path_);
    if (key == nullptr) return false;
    key_exists = true;
    PutValue(*key, name, value);
    return true;
  });
  return key_exists && saved;
}

bool RegistryKey::SetText(const std::string& name, const std::string& data) const {
  RegistryValue value;
  value.text = data;
  return Set(name, value);
}

bool RegistryKey::SetInteger(const std::string& name, uint32_t data) const {
  RegistryValue value;
  value.type = RegistryValueType::kInteger;
  value.integer = data;
  return Set(name, value);
}

std::optional<RegistryValue> RegistryKey::Read(const std::string& name) const {
  JsonFileContent content = ReadStore();
  const Json::Value* key = FindMember(content.document["keys"], path_);
  if (key == nullptr) return std::nullopt;
  const Json::Value* stored = FindMember(*key, name);
  return stored == nullptr ? std::nullopt : ToValue(*stored);
}

bool RegistryKey::DeleteValue(const std::string& name) const {
  return UpdateStore([&](Json::Value& document) {
    Json::Value* key = FindMember(Keys(document), path_);
    std::string actual;
    // removeMember needs the stored spelling, which the const search reports in actual.
    if (key == nullptr || FindMember(static_cast<const Json::Value&>(*key), name, &actual) == nullptr) {
      return false;
    }
    key->removeMember(actual);
    return true;
  });
}

bool WriteRegistryTexts(const std::vector<RegistryKeyTexts>& keys) {
  return UpdateStore([&](Json::Value& document) {
    Json::Value& stored_keys = Keys(document);
    // Each key's stored spelling by its name in lower case: one look-up a
    // key instead of a walk over every key of the store. The first spelling
    // in the store's order is the one FindMember would find.
    std::unordered_map<std::string, std::string> spellings;
    for (const std::string& member : stored_keys.getMemberNames()) {
      spellings.emplace(ToAsciiLowerCase(member), member);
    }
    const auto stored_key = [&](const std::string& path) -> Json::Value& {
      // A path not yet stored is added under its own spelling and recorded, so a later path
      // differing only in case reuses it: "A\x" then "a\X" both land in "A\x".
      const auto [spelling, added] = spellings.emplace(ToAsciiLowerCase(path), path);
      if (added) stored_keys[path] = Json::Value(Json::objectValue);
      return stored_keys[spelling->second];
    };
    for (const RegistryKeyTexts& key : keys) {
      const std::string normal = Normalise(key.path);
      // Only the hive itself: it holds no value (a key with nothing to set
      // in it is no change).
      if (normal.empty()) {
        if (key.values.empty()) continue;
        // Values given for the hive itself fail the whole update, so nothing of the batch is
        // written.
        return false;
      }
      // Parents are added before the key itself, one per backslash, as in Create.
      for (size_t end = normal.find('\\'); end != std::string::npos; end = normal.find('\\', end + 1)) {
        stored_key(normal.substr(0, end));
      }
      Json::Value& values = stored_key(normal);
      for (const RegistryTextValue& value : key.values) {
        RegistryValue text;
        text.text = value.data;
        PutValue(values, value.name, text);
      }
    }
    return true;
  });
}

bool DeleteRegistryTree(const std::string& path) {
  std::string normal = Normalise(path);
  if (normal.empty()) return false;
  return UpdateStore([&](Json::Value& document) {
    Json::Value& keys = Keys(document);
    bool removed = false;
    for (const std::string& member : keys.getMemberNames()) {
      // below requires a backslash right after the prefix, so deleting "A\B" removes "A\B\C" but
      // not "A\BC".
      bool below = member.size() > normal.size() && member[normal.size()] == '\\' &&
                   SameName(member.substr(0, normal.size()), normal);
      if (SameName(member, normal) || below) {
        keys.removeMember(member);
        removed = true;
      }
    }
    // When nothing was removed the callback returns false, so a missing key reports false.
    return removed;
  });
}

}  // namespace platform
