#include "engine/staging_names.h"

#include <optional>

#include "engine/sha256_digest.h"
#include "engine/sha256_hasher.h"

namespace engine {
namespace {

// Of the digest's text, and cut from the hash's text: the keys every earlier
// version gave, so that a later one continues the partial files it left.
std::string KeyOf(const FileEntry& entry, Sha256Hasher& hasher) {
  const std::string identity = std::string(entry.root == FileRoot::kGame ? "game" : "launcher") + '\n' + entry.path +
                               '\n' + entry.url + '\n' + Sha256Text(entry.sha256) + '\n' + std::to_string(entry.size) +
                               '\n' + (entry.compressed ? "z" : "p");
  hasher.Update(identity.data(), identity.size());
  const std::optional<Sha256Digest> digest = hasher.Finish();
  if (!digest) return std::string();
  std::string key = Sha256Text(*digest);
  key.resize(StagingNames::kKeyLength);
  return key;
}

}  // namespace

std::string StagingKey(const FileEntry& entry) {
  Sha256Hasher hasher;
  return KeyOf(entry, hasher);
}

bool IsStagingFileName(std::string_view name, const std::vector<std::string_view>& records) {
  for (std::string_view record : records) {
    if (name == record) return true;
  }
  const std::string_view key = name.substr(0, StagingNames::kKeyLength);
  const std::string_view suffix = name.substr(key.size());
  return key.size() == StagingNames::kKeyLength && IsLowerHex(key) &&
         (suffix == kPartialSuffix || suffix == kOldVerifiedSuffix);
}

StagingNames::StagingNames(const std::vector<FileEntry>& files) {
  keys_.reserve(files.size() * kKeyLength);
  Sha256Hasher hasher;
  for (const FileEntry& entry : files) {
    std::string key = KeyOf(entry, hasher);
    key.resize(kKeyLength, '0');  // a failed hash still takes its place
    keys_ += key;
  }
}

}  // namespace engine
