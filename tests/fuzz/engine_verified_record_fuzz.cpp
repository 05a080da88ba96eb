// The download engine's verified-file record, as a later session reads it
// from the staging folder: a file it held before one more was added is still
// held after, and the added one is held too (a line cut short at the end
// never joins the new one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/record_fields.h"
#include "engine/staging_folder.h"
#include "engine/verified_record.h"
#include "fuzz_files.h"

namespace {

struct Candidate {
  std::string key;
  platform::EntryFacts facts;
};

platform::EntryFacts OwnFile(uint64_t size, uint64_t inode, int64_t modified_ns) {
  platform::EntryFacts facts;
  facts.exists = facts.regular = facts.own = true;
  facts.links = 1;
  facts.size = size;
  facts.inode = inode;
  facts.modified_ns = modified_ns;
  return facts;
}

// Every line of the input that reads as a key and three numbers: the files
// the record might say were verified.
std::vector<Candidate> Candidates(std::string_view text) {
  std::vector<Candidate> candidates;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view key = engine::record_fields::TakeField(line);
    uint64_t size = 0, inode = 0;
    int64_t modified_ns = 0;
    if (engine::record_fields::ReadNumber(engine::record_fields::TakeField(line), size) &&
        engine::record_fields::ReadNumber(engine::record_fields::TakeField(line), inode) &&
        engine::record_fields::ReadNumber(line, modified_ns)) {
      candidates.push_back({std::string(key), OwnFile(size, inode, modified_ns)});
    }
  }
  return candidates;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = FuzzBytes(data, size);
  engine::StagingFolder staging;
  std::string why;
  if (!staging.Open(FuzzFolder() + "/install", why)) std::abort();
  WriteFuzzFile(staging.path() + "/" + std::string(engine::kVerifiedRecordName), text);

  const std::vector<Candidate> candidates = Candidates(text);
  std::vector<bool> held;
  engine::VerifiedRecord record;
  record.Load(staging);
  for (const Candidate& candidate : candidates) held.push_back(record.Holds(candidate.key, candidate.facts));
  const std::string added_key(40, 'f');
  const platform::EntryFacts added = OwnFile(4096, 12345, 1700000000000000000);
  record.Add(added_key, added);
  if (!record.Flush(staging, why)) std::abort();
  record.Close();

  engine::VerifiedRecord later;
  later.Load(staging);
  if (!later.Holds(added_key, added)) std::abort();
  for (size_t i = 0; i < candidates.size(); ++i) {
    // The added line replaces what the record said before of the same file.
    if (candidates[i].key == added_key) continue;
    if (held[i] && !later.Holds(candidates[i].key, candidates[i].facts)) std::abort();
  }
  return 0;
}
