#include "engine/fetch_room.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "engine/host_services.h"
#include "platform/disk_space.h"

namespace engine {

namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// What the staging file of `key` already holds toward its listed `size`: the
// downloader takes back an older engine's verified file under the partial
// name (replacing the partial one), else continues the partial file.
uint64_t HeldBytes(const StagingFolder& staging, std::string_view key, uint64_t size,
                   const std::unordered_set<std::string_view>& present) {
  for (const std::string_view suffix : {kOldVerifiedSuffix, kPartialSuffix}) {
    const std::string name = std::string(key) + std::string(suffix);
    if (present.count(name) == 0) continue;
    const platform::EntryFacts facts = staging.folder().Facts(name);
    if (!facts.OwnSingleFile()) return 0;
    // One longer than listed is written anew in its own room.
    return std::min(size, std::max(facts.size, facts.allocated));
  }
  return 0;
}

}  // namespace

uint64_t BytesStillToFetch(const std::vector<FileEntry>& files, const StagingNames& names,
                           const std::vector<bool>& installed, const StagingFolder& staging) {
  // One listing instead of a look at each file's names, most of which are
  // not there in a first session.
  const std::vector<std::string> listed = staging.Names();
  const std::unordered_set<std::string_view> present(listed.begin(), listed.end());
  uint64_t needed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i < installed.size() && installed[i]) continue;
    const uint64_t size = files[i].size;
    needed = SaturatingAdd(needed, size - HeldBytes(staging, names.Key(i), size, present));
  }
  return needed;
}

bool HasRoomToFetch(const std::vector<FileEntry>& files, const StagingNames& names, const std::vector<bool>& installed,
                    const StagingFolder& staging, std::string& why) {
  const uint64_t needed = BytesStillToFetch(files, names, installed, staging);
  if (needed == 0) return true;
  const std::optional<platform::DiskSpace> space = platform::QueryDiskSpace(staging.path());
  if (!space) {
    LogError("free space of the staging folder's file system unknown: " + staging.path());
    return true;
  }
  if (needed <= space->free_bytes) return true;
  why = "not enough free space: " + std::to_string(needed) + " bytes still to fetch, " +
        std::to_string(space->free_bytes) + " bytes free on the file system of " + staging.path();
  return false;
}

}  // namespace engine
