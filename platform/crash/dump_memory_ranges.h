#pragma once

#include <cstdint>

#include "platform/crash/process_maps.h"

// Which memory of a crashed process goes into its dump besides the
// registers: each thread's stack and a small window around the faulting
// instruction.
namespace platform {

struct AddressRange {
  uint64_t start = 0;
  uint64_t end = 0;  // one past the last byte; equal to start when empty
};

// The most of one thread's stack that a dump holds.
inline constexpr uint64_t kMaxDumpStackBytes = 256 * 1024;
// Bytes on each side of the faulting instruction.
inline constexpr uint64_t kCodeWindowBytes = 256;

// The stack of a thread whose stack pointer is `stack_pointer`: from just
// below the pointer (leaf functions use the 128 bytes there) up towards the
// stack's base, within the readable mapping that holds it. When the pointer
// has run off its stack (an overflow), the stack starts at the readable
// mapping just above, if that is near. Empty when nothing fits.
AddressRange FindStackRange(const ProcessMaps& maps, uint64_t stack_pointer);

// The window around `instruction_address`, cut to its mapping; empty when
// that memory is not readable.
AddressRange FindCodeWindow(const ProcessMaps& maps, uint64_t instruction_address);

}  // namespace platform
