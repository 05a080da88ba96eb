#include "engine/installed_record.h"

#include <charconv>
#include <system_error>

namespace engine {
namespace {

// Far above any real record (10,000 files take about 1.5 MB): a larger one
// is not read.
constexpr size_t kMaxRecordBytes = 64 << 20;

template <typename Number>
bool ReadNumber(std::string_view text, Number& number) {
  if (text.empty() || text.front() == '+') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The next field of `line` up to a blank, taken off its front.
std::string_view TakeField(std::string_view& line) {
  const size_t blank = line.find(' ');
  const std::string_view field = line.substr(0, blank);
  line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
  return field;
}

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
  if (sha256.size() != 64 || !IsLowerHex(sha256)) return false;
  file.sha256 = std::string(sha256);
  // The path as listed: already in its normal form.
  std::string path;
  if (!NormalizeRelativePath(line, path) || path != line) return false;
  file.path = std::move(path);
  return true;
}

bool ReadAll(std::FILE* file, std::string& text) {
  char buffer[64 * 1024];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    if (text.size() + read > kMaxRecordBytes) return false;
    text.append(buffer, read);
  }
  return std::ferror(file) == 0;
}

}  // namespace

std::string InstalledRecordLine(const InstalledFile& file) {
  return std::string(file.root == FileRoot::kGame ? "g" : "l") + ' ' + std::to_string(file.size) + ' ' + file.sha256 +
         ' ' + std::to_string(file.inode) + ' ' + std::to_string(file.modified_ns) + ' ' + file.path + '\n';
}

std::vector<InstalledFile> ParseInstalledRecord(std::string_view text) {
  std::vector<InstalledFile> files;
  const size_t header_end = text.find('\n');
  if (header_end == std::string_view::npos || text.substr(0, header_end) != kInstalledRecordHeader) return files;
  size_t start = header_end + 1;
  for (size_t end = text.find('\n', start); end != std::string_view::npos; end = text.find('\n', start)) {
    InstalledFile file;
    if (ParseLine(text.substr(start, end - start), file)) files.push_back(std::move(file));
    start = end + 1;
  }
  return files;
}

bool IsStillInPlace(const InstalledFile& file, const platform::EntryFacts& facts) {
  return facts.regular && facts.own && facts.size == file.size && facts.inode == file.inode &&
         facts.modified_ns == file.modified_ns;
}

InstalledRecord::~InstalledRecord() { Close(); }

void InstalledRecord::Load(const StagingFolder& staging) {
  files_.clear();
  Close();
  appendable_ = false;
  platform::EntryFacts facts;
  std::FILE* file = staging.OpenComplete(std::string(kInstalledRecordName), facts);
  if (file == nullptr) return;
  std::string text;
  const bool read = ReadAll(file, text);
  std::fclose(file);
  if (!read) return;
  for (InstalledFile& entry : ParseInstalledRecord(text)) {
    files_[{entry.root, entry.path}] = std::move(entry);
  }
  const std::string header_line = std::string(kInstalledRecordHeader) + '\n';
  appendable_ = text.compare(0, header_line.size(), header_line) == 0 && text.back() == '\n';
}

const InstalledFile* InstalledRecord::Find(const FileEntry& entry) const {
  const auto found = files_.find({entry.root, entry.path});
  if (found == files_.end()) return nullptr;
  const InstalledFile& file = found->second;
  return file.size == entry.uncompressed_size && file.sha256 == entry.sha256 ? &file : nullptr;
}

bool InstalledRecord::OpenForAppending(const StagingFolder& staging, std::string& why) {
  const std::string name(kInstalledRecordName);
  file_ = appendable_ ? staging.OpenPartial(name, true) : nullptr;
  if (file_ == nullptr) {
    // A record of another form, or with a line a killed process cut short,
    // is written anew with the lines read from it.
    file_ = staging.OpenPartial(name, false);
    std::string text = std::string(kInstalledRecordHeader) + '\n';
    for (const auto& [key, file] : files_) text += InstalledRecordLine(file);
    if (file_ != nullptr && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Close();
  }
  if (file_ == nullptr) {
    why = "cannot write the installed-file record: " + std::generic_category().message(errno);
    return false;
  }
  appendable_ = true;
  return true;
}

bool InstalledRecord::Append(const StagingFolder& staging, const InstalledFile& file, std::string& why) {
  if (file_ == nullptr && !OpenForAppending(staging, why)) return false;
  const std::string line = InstalledRecordLine(file);
  // One write per line: a killed process leaves whole lines and at most one
  // cut short. No flush to the disk: the files themselves are not flushed either.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    why = "cannot write the installed-file record: " + std::generic_category().message(errno);
    return false;
  }
  files_[{file.root, file.path}] = file;
  return true;
}

void InstalledRecord::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace engine
