/*
 * Reads and writes the record of installed files, one text line each: root letter, installed size,
 * SHA-256 text, inode, modification time in nanoseconds, then the path as the rest of the line.
 * InstalledRecord loads it through a record file in the staging folder, keyed by root and path;
 * Find matches a listed entry by size and digest, and IsStillInPlace compares the disk facts.
 * Appends go through the record file, which also writes any lines kept from loading.
 */
#include "engine/installed_record.h"

#include <optional>

#include "engine/record_fields.h"

namespace engine {
namespace {

using record_fields::AppendNumber;
using record_fields::ReadNumber;
using record_fields::TakeField;

// All five fields are taken before any is checked; a false result makes the callers skip the line
// rather than refuse the record.
bool ParseLine(std::string_view line, InstalledFile& file) {
  const std::string_view root = TakeField(line);
  const std::string_view size = TakeField(line);
  const std::string_view sha256 = TakeField(line);
  const std::string_view inode = TakeField(line);
  const std::string_view modified = TakeField(line);
  if (root != "g" && root != "l") return false;
  file.root = root == "g" ? FileRoot::kGame : FileRoot::kLauncher;
  if (!ReadNumber(size, file.size) || !ReadNumber(inode, file.inode) || !ReadNumber(modified, file.modified_ns)) {
    return false;
  }
  if (!ReadSha256Text(sha256, file.sha256)) return false;
  // The path as listed: already in its normal form.
  std::string path;
  // Requiring the normal form refuses a path with backslashes or unsafe components, so a line read
  // back matches what InstalledRecordLine writes.
  if (!NormalizeRelativePath(line, path) || path != line) return false;
  file.path = std::move(path);
  return true;
}

}  // namespace

std::string InstalledRecordLine(const InstalledFile& file) {
  std::string line;
  line.reserve(96 + file.path.size());
  line += file.root == FileRoot::kGame ? "g " : "l ";
  AppendNumber(line, file.size);
  line += ' ';
  line += Sha256Text(file.sha256);
  line += ' ';
  AppendNumber(line, file.inode);
  line += ' ';
  AppendNumber(line, file.modified_ns);
  line += ' ';
  line += file.path;
  line += '\n';
  return line;
}

std::vector<InstalledFile> ParseInstalledRecord(std::string_view text) {
  std::vector<InstalledFile> files;
  // A missing or different header gives an empty list.
  const std::optional<std::string_view> lines = LinesAfterHeader(text, kInstalledRecordHeader);
  if (!lines) return files;
  ForEachWholeLine(*lines, [&](std::string_view line) {
    InstalledFile file;
    // Unlike Load, repeated lines for one path are all kept here.
    if (ParseLine(line, file)) files.push_back(std::move(file));
  });
  return files;
}

bool IsStillInPlace(const InstalledFile& file, const platform::EntryFacts& facts) {
  // A change in size, inode or modification time, or an entry that is not a regular file, means
  // the file is not taken as still in place.
  return facts.regular && facts.own && facts.size == file.size && facts.inode == file.inode &&
         facts.modified_ns == file.modified_ns;
}

InstalledRecord::InstalledRecord() : file_(std::string(kInstalledRecordName), std::string(kInstalledRecordHeader)) {}

void InstalledRecord::Load(const StagingFolder& staging) {
  files_.clear();
  kept_lines_.clear();
  const RecordLines loaded = file_.Load(staging);
  ForEachWholeLine(loaded.lines, [&](std::string_view line) {
    InstalledFile file;
    // A later line for the same root and path replaces the earlier one.
    if (ParseLine(line, file)) files_[{file.root, file.path}] = std::move(file);
  });
  // Written anew at the first append: the files it holds, a line each.
  if (!loaded.appendable) {
    for (const auto& [key, file] : files_) kept_lines_ += InstalledRecordLine(file);
  }
}

const InstalledFile* InstalledRecord::Find(const FileEntry& entry) const {
  const auto found = files_.find({entry.root, entry.path});
  if (found == files_.end()) return nullptr;
  const InstalledFile& file = found->second;
  // Both the installed size and the digest must match the listing, so a file whose listing changed
  // is not found.
  return file.size == entry.uncompressed_size && file.sha256 == entry.sha256 ? &file : nullptr;
}

// The kept lines stay, so a pending rewrite of the record still happens at the next append.
void InstalledRecord::ForgetLoaded() { files_.clear(); }

bool InstalledRecord::Append(const StagingFolder& staging, const InstalledFile& file, std::string& why) {
  return AppendLines(staging, InstalledRecordLine(file), why);
}

bool InstalledRecord::AppendLines(const StagingFolder& staging, std::string_view lines, std::string& why) {
  // The kept lines go out with the first append; they are released only after it succeeds, so a
  // failed append keeps them for the next try.
  if (!file_.Append(staging, lines, kept_lines_, why)) return false;
  kept_lines_.clear();
  kept_lines_.shrink_to_fit();
  return true;
}

}  // namespace engine
