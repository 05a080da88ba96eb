/*
 * Reads and rewrites a JSON object file under flock on a companion "<path>.lock" file. FileLock
 * opens that file and holds a shared or exclusive lock until it is destroyed; ReadUnlocked parses
 * the document and classifies it as missing, valid or corrupt; UpdateLockedJsonFile reads under
 * the exclusive lock, applies the caller's change and saves through WriteWhole only when the
 * document changed.
 */
#include "platform/locked_json_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <json/reader.h>
#include <json/writer.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/debug_output.h"
#include "platform/replace_file.h"

namespace platform {
namespace {

constexpr mode_t kPrivateFileMode = 0600;

class FileLock {
 public:
  FileLock(const std::string& path, int operation) {
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // flock may be interrupted by a signal before it gets the lock; only EINTR is retried, and any
    // other error leaves the lock unheld.
    while (flock(fd_, operation) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

JsonFileContent ReadUnlocked(const std::string& path, const JsonShapeCheck& shape) {
  JsonFileContent content;
  content.document = Json::Value(Json::objectValue);
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened counts as missing, with an empty object.
  if (!in) return content;
  std::stringstream text;
  text << in.rdbuf();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string data = text.str();
  Json::Value parsed;
  std::string errors;
  // A parse error, a non-object top level, a failed shape check or an exception from the parser or
  // the check all mark the file corrupt.
  try {
    if (reader->parse(data.data(), data.data() + data.size(), &parsed, &errors) &&
        parsed.isObject() && shape(parsed)) {
      content.state = JsonFileState::kValid;
      content.document = std::move(parsed);
      return content;
    }
  } catch (const std::exception&) {
  }
  content.state = JsonFileState::kCorrupt;
  return content;
}

bool WriteWhole(const std::string& path, const Json::Value& document, ReplaceFileError* error) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  const std::string text = Json::writeString(builder, document) + "\n";
  return ReplaceFileContent(path, text, kPrivateFileMode, error);
}

}  // namespace

JsonFileContent ReadLockedJsonFile(const std::string& path, const JsonShapeCheck& shape) {
  FileLock lock(path, LOCK_SH);
  return ReadUnlocked(path, shape);
}

bool UpdateLockedJsonFile(const std::string& path, const JsonShapeCheck& shape,
                          const std::function<bool(Json::Value&)>& change) {
  FileLock lock(path, LOCK_EX);
  if (!lock.held()) {
    WriteDebugOutput("[store] " + path + " cannot be locked\n");
    return false;
  }
  JsonFileContent content = ReadUnlocked(path, shape);
  if (content.state == JsonFileState::kCorrupt) {
    WriteDebugOutput("[store] " + path + " is damaged and is left as it is\n");
    return false;
  }
  // Kept to tell whether the change changed anything: a store that already
  // says what it would say afterwards is not written again (a save syncs the
  // file and its folder, and the program asks for the same entries at every
  // start).
  std::optional<Json::Value> before;
  // A missing file leaves before empty, so the comparison below never skips its first save.
  if (content.state == JsonFileState::kValid) before = content.document;
  try {
    // A change that declines returns false and writes nothing.
    if (!change(content.document)) return false;
  } catch (const std::exception& failure) {
    WriteDebugOutput("[store] a change of " + path + " failed: " + failure.what() + "\n");
    return false;
  }
  // Json::Value equality compares the whole tree, so an unchanged valid document returns true
  // without a write.
  if (before && *before == content.document) return true;
  ReplaceFileError error;
  if (WriteWhole(path, content.document, &error)) return true;
  WriteDebugOutput("[store] " + path + " cannot be saved: " + DescribeReplaceFileError(error) + "\n");
  return false;
}

}  // namespace platform
