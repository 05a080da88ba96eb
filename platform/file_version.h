#pragma once

#include <cstdint>
#include <string>

// In place of a file's version resource: the program's binaries carry their
// four-part version in an ELF section named ".orbweld_version" (four 16-bit
// little-endian numbers: major, minor, build, revision).
namespace platform {

struct FileVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;
};

// The version this program was built with.
FileVersion OwnVersion();

// Reads the version section of the ELF file at `path`; false when the file
// cannot be read, is not ELF or carries no version.
bool ReadFileVersion(const std::string& path, FileVersion* version);

}  // namespace platform
