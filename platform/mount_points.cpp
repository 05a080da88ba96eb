#include "platform/mount_points.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// The table writes blanks, tabs, line feeds and backslashes in names as
// three octal digits after a backslash.
std::string Unescape(std::string_view field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
        field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t end = line.find(' ', pos);
    const size_t stop = end == std::string_view::npos ? line.size() : end;
    if (stop > pos) fields.push_back(line.substr(pos, stop - pos));
    pos = stop;
  }
  return fields;
}

// Fields: id, parent id, major:minor, root, mount point, options, optional
// fields up to a lone "-", then type, source and super-block options.
bool ParseLine(std::string_view line, MountPoint& mount) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() < 6) return false;
  size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  if (separator + 2 >= fields.size()) return false;
  mount.path = Unescape(fields[4]);
  mount.fs_type = Unescape(fields[separator + 1]);
  mount.source = Unescape(fields[separator + 2]);
  // The kernel writes mount points as absolute paths, which hold no NUL: any
  // other is no line of its table (and a path with a NUL would reach the
  // system cut short, as another path).
  return !mount.path.empty() && mount.path.front() == '/' && mount.path.find('\0') == std::string::npos;
}

bool ReadFlag(const std::string& path) {
  std::ifstream file(path);
  char flag = '0';
  return file >> flag && flag == '1';
}

}  // namespace

std::vector<MountPoint> ParseMountInfo(std::string_view text) {
  std::vector<MountPoint> mounts;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    MountPoint mount;
    if (ParseLine(text.substr(pos, stop - pos), mount)) mounts.push_back(std::move(mount));
    pos = stop + 1;
  }
  return mounts;
}

std::vector<MountPoint> ReadMountPoints() {
  std::ifstream file("/proc/self/mountinfo");
  std::ostringstream text;
  text << file.rdbuf();
  return ParseMountInfo(text.str());
}

bool IsBlockDeviceMount(const MountPoint& mount) {
  struct stat info {};
  return mount.source.rfind("/dev/", 0) == 0 && stat(mount.source.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

bool IsRemovableBlockDevice(const std::string& device_path) {
  struct stat info {};
  if (stat(device_path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return false;
  const std::string link =
      "/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
  char* resolved = realpath(link.c_str(), nullptr);
  if (resolved == nullptr) return false;
  std::string device_folder(resolved);
  std::free(resolved);
  // A partition's folder lies inside its disk's, which holds the flag.
  struct stat partition {};
  if (stat((device_folder + "/partition").c_str(), &partition) == 0) {
    device_folder = device_folder.substr(0, device_folder.rfind('/'));
  }
  return ReadFlag(device_folder + "/removable");
}

}  // namespace platform
