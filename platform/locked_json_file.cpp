#include "platform/locked_json_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace platform {
namespace {

class FileLock {
 public:
  FileLock(const std::string& path, int operation) {
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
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

JsonFileContent ReadUnlocked(const std::string& path) {
  JsonFileContent content;
  content.document = Json::Value(Json::objectValue);
  std::ifstream in(path, std::ios::binary);
  if (!in) return content;
  std::stringstream text;
  text << in.rdbuf();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string data = text.str();
  Json::Value parsed;
  std::string errors;
  try {
    if (reader->parse(data.data(), data.data() + data.size(), &parsed, &errors) &&
        parsed.isObject()) {
      content.state = JsonFileState::kValid;
      content.document = std::move(parsed);
      return content;
    }
  } catch (const std::exception&) {
  }
  content.state = JsonFileState::kCorrupt;
  return content;
}

bool WriteAtomically(const std::string& path, const Json::Value& document) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  const std::string text = Json::writeString(builder, document) + "\n";
  const std::string temporary = path + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  bool ok = done == text.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace

JsonFileContent ReadLockedJsonFile(const std::string& path) {
  FileLock lock(path, LOCK_SH);
  return ReadUnlocked(path);
}

bool UpdateLockedJsonFile(const std::string& path,
                          const std::function<bool(Json::Value&)>& change) {
  FileLock lock(path, LOCK_EX);
  if (!lock.held()) return false;
  JsonFileContent content = ReadUnlocked(path);
  if (content.state == JsonFileState::kCorrupt) return false;
  if (!change(content.document)) return false;
  return WriteAtomically(path, content.document);
}

}  // namespace platform
