/*
 * Loads a record file from the staging folder, checks its header line, and appends lines to it,
 * writing it anew first when it cannot be appended to as it is. Load reads the whole file through
 * ReadAll, cuts off the header with LinesAfterHeader and keeps in appendable_ whether the file was
 * of the form with a whole last line. The first Append opens the file through OpenForAppending,
 * either to append or anew with the header and the owner's kept lines, and later Appends write to
 * the open file.
 */
#include "engine/record_file.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace engine {
namespace {

// Far above any real record (10,000 files take about 1.5 MB): a larger one
// is not read.
constexpr size_t kMaxRecordBytes = 64 << 20;

// Each read starts at the number of bytes collected so far, so it continues where the last one
// ended; false on a read error or when the total would pass kMaxRecordBytes, true at end of file.
bool ReadAll(const platform::OpenFile& file, std::string& text) {
  char buffer[64 * 1024];
  for (;;) {
    const int64_t read = file.ReadAt(buffer, sizeof(buffer), text.size());
    if (read < 0) return false;
    if (read == 0) return true;
    if (text.size() + static_cast<size_t>(read) > kMaxRecordBytes) return false;
    text.append(buffer, static_cast<size_t>(read));
  }
}

std::string CannotWrite(const std::string& name) {
  // The message is taken from errno as it stands at this call.
  return "cannot write the record " + name + ": " + std::generic_category().message(errno);
}

}  // namespace

std::optional<std::string_view> LinesAfterHeader(std::string_view text, std::string_view header) {
  // With header "H1": text "H1\nA\n" gives "A\n"; "H1" alone is refused because it has no line
  // feed after the header, and "H12\n" is refused because text[2] is '2'.
  if (text.size() <= header.size() || text.compare(0, header.size(), header) != 0 || text[header.size()] != '\n') {
    return std::nullopt;
  }
  return text.substr(header.size() + 1);
}

RecordFile::RecordFile(std::string name, std::string header)
    : name_(std::move(name)), header_(std::move(header) + '\n') {}

RecordLines RecordFile::Load(const StagingFolder& staging) {
  // Closing here means a later Append opens the file again instead of writing through a handle
  // from before this load.
  file_.Close();
  appendable_ = false;
  platform::EntryFacts facts;
  const platform::OpenFile file = staging.OpenComplete(name_, facts);
  std::string text;
  if (!file.valid() || !ReadAll(file, text)) return RecordLines();
  const std::string_view header(header_.data(), header_.size() - 1);
  const std::optional<std::string_view> lines = LinesAfterHeader(text, header);
  if (!lines) return RecordLines();
  // text is not empty here, since LinesAfterHeader needs at least the header and its '\n'; a file
  // of the header line alone is appendable.
  appendable_ = text.back() == '\n';
  // Erasing the header from the front hands the lines over without a second string.
  text.erase(0, text.size() - lines->size());
  return RecordLines{std::move(text), appendable_};
}

bool RecordFile::OpenForAppending(const StagingFolder& staging, std::string_view kept_lines, std::string& why) {
  if (appendable_) file_ = staging.OpenPartial(name_, true);
  if (!file_.valid()) {
    // Of another form, cut short, or gone meanwhile: written anew.
    file_ = staging.OpenPartial(name_, false);
    std::string text = header_;
    text += kept_lines;
    // Header and kept lines go out in one write; on failure the handle is closed so the check
    // below reports it.
    if (file_.valid() && !file_.Write(text)) file_.Close();
  }
  if (!file_.valid()) {
    why = CannotWrite(name_);
    return false;
  }
  appendable_ = true;
  return true;
}

bool RecordFile::Append(const StagingFolder& staging, std::string_view lines, std::string_view kept_lines,
                        std::string& why) {
  // Only an Append with no open file opens one, so kept_lines counts only then.
  if (!file_.valid() && !OpenForAppending(staging, kept_lines, why)) return false;
  if (!file_.Write(lines)) {
    why = CannotWrite(name_);
    return false;
  }
  return true;
}

}  // namespace engine
