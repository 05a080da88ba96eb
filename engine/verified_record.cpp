/*
 * Mirrors the verified-file record in memory. Load fills a map from staging key to size, inode and
 * modification time, Holds compares a file's current facts with it, Add queues lines and Flush
 * hands them to the record file. When the loaded file cannot be appended to, its valid lines are
 * kept so that the first flush writes them together with the new ones.
 */
#include "engine/verified_record.h"

#include "engine/record_fields.h"
#include "engine/sha256_digest.h"

namespace engine {
namespace {

using record_fields::AppendNumber;
using record_fields::ReadNumber;
using record_fields::TakeField;

}  // namespace

VerifiedRecord::VerifiedRecord() : file_(std::string(kVerifiedRecordName), std::string(kVerifiedRecordHeader)) {}

void VerifiedRecord::Load(const StagingFolder& staging) {
  loaded_.clear();
  kept_lines_.clear();
  const RecordLines loaded = file_.Load(staging);
  ForEachWholeLine(loaded.lines, [&](std::string_view line) {
    const std::string_view whole = line;
    const std::string_view key = TakeField(line);
    Facts facts;
    if (key.empty() || !IsLowerHex(key) || !ReadNumber(TakeField(line), facts.size) ||
        !ReadNumber(TakeField(line), facts.inode) || !ReadNumber(line, facts.modified_ns)) {
      // A malformed line is dropped outright: it is never looked up and is not carried into a
      // rewrite.
      return;
    }
    loaded_[std::string(key)] = facts;
    // Written anew at the first flush: the lines it holds of our form.
    if (!loaded.appendable) {
      kept_lines_ += whole;
      kept_lines_ += '\n';
    }
  });
}

bool VerifiedRecord::Holds(std::string_view key, const platform::EntryFacts& facts) const {
  const auto found = loaded_.find(std::string(key));
  return found != loaded_.end() && facts.OwnSingleFile() && facts.size == found->second.size &&
         facts.inode == found->second.inode && facts.modified_ns == found->second.modified_ns;
}

void VerifiedRecord::ForgetLoaded() {
  loaded_.clear();
  loaded_.rehash(0);
}

void VerifiedRecord::Add(std::string_view key, const platform::EntryFacts& facts) {
  pending_ += key;
  pending_ += ' ';
  AppendNumber(pending_, facts.size);
  pending_ += ' ';
  AppendNumber(pending_, facts.inode);
  pending_ += ' ';
  AppendNumber(pending_, facts.modified_ns);
  pending_ += '\n';
}

bool VerifiedRecord::Flush(const StagingFolder& staging, std::string& why) {
  if (pending_.empty()) return true;
  const bool written = file_.Append(staging, pending_, kept_lines_, why);
  // Lines that could not be written cost a hash next time, nothing more.
  pending_.clear();
  // Old lines are dropped only once written, so after a failed flush they go along again at the
  // next one; the pending lines are gone either way.
  if (written) kept_lines_.clear();
  return written;
}

}  // namespace engine
