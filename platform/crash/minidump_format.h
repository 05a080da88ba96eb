#pragma once

#include <cstdint>

// Numbers and sizes of the Minidump file format that the writer and readers
// share. All numbers in the file are little-endian; structures are packed.
namespace platform::minidump {

inline constexpr uint32_t kSignature = 0x504D444D;  // "MDMP"
inline constexpr uint32_t kVersion = 0xA793;

inline constexpr uint32_t kThreadListStream = 3;
inline constexpr uint32_t kModuleListStream = 4;
inline constexpr uint32_t kExceptionStream = 6;
inline constexpr uint32_t kSystemInfoStream = 7;
inline constexpr uint32_t kMemoryListStream = 5;
inline constexpr uint32_t kMiscInfoStream = 15;
// The text of /proc/<pid>/maps, a stream type that Linux writers add.
inline constexpr uint32_t kLinuxMapsStream = 0x47670009;

inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kDirectoryEntrySize = 12;
inline constexpr uint32_t kSystemInfoSize = 56;
inline constexpr uint32_t kExceptionStreamSize = 168;
inline constexpr uint32_t kThreadSize = 48;
inline constexpr uint32_t kModuleSize = 108;
inline constexpr uint32_t kContextAmd64Size = 1232;
inline constexpr uint32_t kMemoryDescriptorSize = 16;
inline constexpr uint32_t kMiscInfoSize = 24;

// Misc information: the process id field is valid.
inline constexpr uint32_t kMiscInfoProcessId = 1;
// A module's code-view record holding an ELF build id ("BpEL").
inline constexpr uint32_t kCodeViewElfSignature = 0x4270454C;
// Offset of the code-view record's location inside a module record.
inline constexpr uint32_t kModuleCodeViewOffset = 76;

inline constexpr uint16_t kArchitectureAmd64 = 9;
// The platform id that readers take as Linux.
inline constexpr uint32_t kPlatformLinux = 0x8201;

// Offsets inside the x86-64 context record.
inline constexpr uint32_t kContextFlagsOffset = 48;
inline constexpr uint32_t kContextRspOffset = 152;
inline constexpr uint32_t kContextRipOffset = 248;
inline constexpr uint32_t kContextAmd64 = 0x00100000;

}  // namespace platform::minidump
