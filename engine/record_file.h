#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/staging_folder.h"
#include "platform/open_file.h"

// A text file of lines in the staging folder that sessions append to and a
// later session reads: its first line names its form, each line after it
// stands for itself. Each append is one write, without a flush to the disk,
// so that a killed process leaves whole lines and at most one cut short at
// the end. A file that is not of the form, or ends in a line cut short, is
// written anew before it is first appended to (with the lines its owner
// still wants), so that a cut line never joins the next one.
namespace engine {

// What RecordFile::Load read of a record file.
struct RecordLines {
  // The lines after the header (each ending in '\n', a last one cut short
  // included); empty when the file is missing, larger than any real record,
  // unreadable or of another form.
  std::string lines;
  // Whether the file is appended to as it is (of the form, its last line
  // whole). When not, its owner gives the lines it keeps to the first Append.
  bool appendable = false;
};

// The lines of `text` after its first line when that line is `header`; none
// when `text` is of another form.
std::optional<std::string_view> LinesAfterHeader(std::string_view text, std::string_view header);

class RecordFile {
 public:
  RecordFile(std::string name, std::string header);
  ~RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Reads the file (and forgets any file opened before).
  RecordLines Load(const StagingFolder& staging);
  // Appends `lines` (whole lines); before the first append, a file that
  // Load found not appendable (or that is gone meanwhile) is written anew
  // with `kept_lines` first: the loaded lines its owner keeps when Load found
  // it not appendable, and none when Load found it appendable. False with
  // `why` when the file cannot be written.
  bool Append(const StagingFolder& staging, std::string_view lines, std::string_view kept_lines, std::string& why);
  // Closes the file (before the staging folder is removed).
  void Close() { file_.Close(); }

 private:
  bool OpenForAppending(const StagingFolder& staging, std::string_view kept_lines, std::string& why);

  const std::string name_;
  const std::string header_;  // with its '\n'
  platform::OpenFile file_;
  bool appendable_ = false;  // of the form, its last line whole
};

// Splits `text` into its lines (without '\n'); a last line without '\n' was
// cut short and is not given.
template <typename Function>
void ForEachWholeLine(std::string_view text, Function&& function) {
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    function(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace engine
