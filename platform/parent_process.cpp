/*
 * Gets a process's executable name from procfs. It tries the exe link's target first, strips the
 * deletion suffix and keeps only the last path component. When that yields nothing, it uses the
 * first line of the comm file. ParentProcessName applies this to getppid().
 */
#include "platform/parent_process.h"

#include <unistd.h>

#include <fstream>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

std::string NameFromExeLink(int pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(4096, '\0');
  const ssize_t length = readlink(link.c_str(), target.data(), target.size());
  // A length equal to the buffer size may mean the target was cut, so it is refused rather than
  // returned short.
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) return std::string();
  target.resize(static_cast<size_t>(length));
  // The strict greater-than leaves a target that is only " (deleted)" unchanged.
  if (target.size() > kDeletedSuffix.size() &&
      target.compare(target.size() - kDeletedSuffix.size(), kDeletedSuffix.size(), kDeletedSuffix) == 0) {
    target.resize(target.size() - kDeletedSuffix.size());
  }
  const size_t slash = target.rfind('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

std::string NameFromComm(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm", std::ios::binary);
  std::string name;
  if (!in || !std::getline(in, name)) return std::string();
  return name;
}

}  // namespace

std::string ProcessExecutableName(int pid) {
  if (pid <= 0) return std::string();
  std::string name = NameFromExeLink(pid);
  return name.empty() ? NameFromComm(pid) : name;
}

std::string ParentProcessName() { return ProcessExecutableName(static_cast<int>(getppid())); }

}  // namespace platform
