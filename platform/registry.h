#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// In place of the system registry: a per-user store of keys and values, kept
// in "registry.json" of platform::UserStoreFolder(). Only the current user's
// hive exists, so key paths are relative to it ("SOFTWARE\Classes\x"), with
// backslashes between components. Key and value names compare without regard
// to case and keep the case they were created with. The empty value name is
// the key's default value.
namespace platform {

enum class RegistryValueType { kText, kInteger };

struct RegistryValue {
  RegistryValueType type = RegistryValueType::kText;
  std::string text;       // kText
  uint32_t integer = 0;   // kInteger
};

class RegistryKey {
 public:
  // Opens an existing key; nothing when the key does not exist.
  static std::optional<RegistryKey> Open(const std::string& path);
  // Opens the key, creating it and its missing parents; nothing when the
  // store cannot be written.
  static std::optional<RegistryKey> Create(const std::string& path);

  const std::string& path() const { return path_; }

  bool SetText(const std::string& name, const std::string& data) const;
  bool SetInteger(const std::string& name, uint32_t data) const;
  // Nothing when the key or the value does not exist (any more).
  std::optional<RegistryValue> Read(const std::string& name) const;
  // False when the key or the value does not exist.
  bool DeleteValue(const std::string& name) const;

 private:
  explicit RegistryKey(std::string path) : path_(std::move(path)) {}
  bool Set(const std::string& name, const RegistryValue& value) const;

  std::string path_;
};

// A key and text values to set in it, for WriteRegistryTexts.
struct RegistryTextValue {
  std::string name;  // empty: the key's default value
  std::string data;
};
struct RegistryKeyTexts {
  std::string path;
  std::vector<RegistryTextValue> values;
};

// Creates each key (with its missing parents) and sets its values, in order,
// as Create and SetText would, in one write of the store: either all of it
// is stored or, when the store cannot be written, none of it.
bool WriteRegistryTexts(const std::vector<RegistryKeyTexts>& keys);

// Removes a key with everything below it; false when it did not exist.
bool DeleteRegistryTree(const std::string& path);

}  // namespace platform
