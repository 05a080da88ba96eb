// The download engine's installed-file record, as a later session reads it
// from the staging folder: every line it takes reads back the same when
// written again, and a record continued after one more file keeps every file
// it held (a line cut short never joins the new one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "engine/installed_record.h"
#include "fuzz_files.h"

namespace {

using Files = std::map<std::pair<engine::FileRoot, std::string>, engine::InstalledFile>;

// Two entries are equal only when all six fields match: root, path, size, SHA-256, inode and
// modification time.
bool Same(const engine::InstalledFile& a, const engine::InstalledFile& b) {
  return a.root == b.root && a.path == b.path && a.size == b.size && a.sha256 == b.sha256 && a.inode == b.inode &&
         a.modified_ns == b.modified_ns;
}

// Keyed by root and path, so a later entry for the same file overwrites an earlier one and the map
// keeps the last line read for each file.
Files ByFile(const std::vector<engine::InstalledFile>& files) {
  Files by_file;
  for (const engine::InstalledFile& file : files) by_file[{file.root, file.path}] = file;
  return by_file;
}

void CheckLines(const std::vector<engine::InstalledFile>& files) {
  std::string again = std::string(engine::kInstalledRecordHeader) + "\n";
  for (const engine::InstalledFile& file : files) {
    std::string path;
    // Every path the parser returns must already be in normal form: normalizing it again has to
    // succeed and give back the same text.
    if (!engine::NormalizeRelativePath(file.path, path) || path != file.path) std::abort();
    again += engine::InstalledRecordLine(file);
  }
  // The rewritten record is the header followed by the parsed lines in their parsed order, so the
  // read-back must match index by index.
  const std::vector<engine::InstalledFile> read = engine::ParseInstalledRecord(again);
  if (read.size() != files.size()) std::abort();
  for (size_t i = 0; i < files.size(); ++i) {
    if (!Same(read[i], files[i])) std::abort();
  }
}

void CheckContinuation(std::string_view text, const std::vector<engine::InstalledFile>& files) {
  engine::StagingFolder staging;
  std::string why;
  // The input becomes the record file in a real staging folder, so Load and Append work on disk as
  // a later session would.
  if (!staging.Open(FuzzFolder() + "/install", why)) std::abort();
  WriteFuzzFile(staging.path() + "/" + std::string(engine::kInstalledRecordName), text);
  engine::InstalledRecord record;
  record.Load(staging);
  engine::InstalledFile added;
  added.path = "added by the fuzzer/file.bin";
  added.sha256 = {};
  added.size = 1;
  if (!record.Append(staging, added, why)) std::abort();
  record.Close();
  Files expected = ByFile(files);
  // The appended file replaces any line the input held for the same root and path.
  expected[{added.root, added.path}] = added;
  platform::EntryFacts facts;
  const platform::OpenFile file = staging.OpenComplete(std::string(engine::kInstalledRecordName), facts);
  if (!file.valid()) std::abort();
  // The buffer is sized to what OpenComplete reported, and a short read aborts.
  std::string written(facts.size, '\0');
  if (file.ReadAt(written.data(), written.size(), 0) != static_cast<int64_t>(written.size())) std::abort();
  const Files found = ByFile(engine::ParseInstalledRecord(written));
  // The counts are compared first, so a file found on disk that was never expected also fails.
  if (found.size() != expected.size()) std::abort();
  for (const auto& [key, entry] : expected) {
    const auto at = found.find(key);
    if (at == found.end() || !Same(at->second, entry)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = FuzzBytes(data, size);
  // The input is parsed once, and both checks start from this list.
  const std::vector<engine::InstalledFile> files = engine::ParseInstalledRecord(text);
  CheckLines(files);
  CheckContinuation(text, files);
  return 0;
}
