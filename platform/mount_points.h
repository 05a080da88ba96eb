#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of the kernel's mount table (/proc/self/mountinfo).
struct MountPoint {
  std::string path;     // where it is mounted, escapes undone
  std::string fs_type;  // "ext4", "tmpfs", "nfs", ...
  std::string source;   // "/dev/sda2", "tmpfs", "server:/export", ...
};

// The mount table's lines in their order; malformed lines (among them any
// whose mount point is not an absolute path without a NUL) are skipped.
std::vector<MountPoint> ParseMountInfo(std::string_view text);

// This process's mount table; empty when it cannot be read.
std::vector<MountPoint> ReadMountPoints();

// Whether the mount's source is a block device of this machine (network
// shares and pseudo file systems such as proc, tmpfs or overlay are not).
bool IsBlockDeviceMount(const MountPoint& mount);

// Whether the block device `device_path` (or the disk it is a partition of)
// says it is removable; false when the system cannot tell.
bool IsRemovableBlockDevice(const std::string& device_path);

}  // namespace platform
