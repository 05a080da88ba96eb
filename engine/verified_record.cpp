#include "engine/verified_record.h"

#include <charconv>
#include <system_error>

namespace engine {
namespace {

template <typename Number>
bool ReadNumber(std::string_view text, Number& number) {
  if (text.empty() || text.front() == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

template <typename Number>
void AppendNumber(std::string& text, Number number) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof(digits), number);
  text.append(digits, error == std::errc() ? end : digits);
}

std::string_view TakeField(std::string_view& line) {
  const size_t blank = line.find(' ');
  const std::string_view field = line.substr(0, blank);
  line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
  return field;
}

bool IsKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

VerifiedRecord::VerifiedRecord() : file_(std::string(kVerifiedRecordName), std::string(kVerifiedRecordHeader)) {}

void VerifiedRecord::Load(const StagingFolder& staging) {
  loaded_.clear();
  kept_lines_.clear();
  const std::string lines = file_.Load(staging);
  ForEachWholeLine(lines, [&](std::string_view line) {
    const std::string_view whole = line;
    const std::string_view key = TakeField(line);
    Facts facts;
    if (!IsKey(key) || !ReadNumber(TakeField(line), facts.size) || !ReadNumber(TakeField(line), facts.inode) ||
        !ReadNumber(line, facts.modified_ns)) {
      return;
    }
    loaded_[std::string(key)] = facts;
    if (!lines.empty() && lines.back() != '\n') {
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
  if (written) kept_lines_.clear();
  return written;
}

}  // namespace engine
