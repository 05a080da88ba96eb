#include "platform/crash/dump_memory_ranges.h"

namespace platform {
namespace {

constexpr uint64_t kRedZoneBytes = 128;
// A stack pointer this far below its stack still belongs to it: a large
// frame can skip the guard area.
constexpr uint64_t kOverflowReach = 1024 * 1024;

// The first readable mapping that starts above `address`, if it is near.
const MemoryMapping* ReadableMappingJustAbove(const ProcessMaps& maps, uint64_t address) {
  for (size_t i = 0; i < maps.count(); ++i) {
    const MemoryMapping& mapping = maps.at(i);
    if (mapping.start <= address) continue;
    bool near = mapping.start - address <= kOverflowReach;
    return mapping.readable && near ? &mapping : nullptr;
  }
  return nullptr;
}

}  // namespace

AddressRange FindStackRange(const ProcessMaps& maps, uint64_t stack_pointer) {
  if (stack_pointer <= kRedZoneBytes) return {};
  uint64_t start = (stack_pointer - kRedZoneBytes) & ~uint64_t{15};
  const MemoryMapping* mapping = maps.Find(start);
  if (mapping == nullptr || !mapping->readable) {
    mapping = ReadableMappingJustAbove(maps, start);
    if (mapping == nullptr) return {};
    start = mapping->start;
  }
  uint64_t end = mapping->end - start > kMaxDumpStackBytes ? start + kMaxDumpStackBytes : mapping->end;
  return {start, end};
}

AddressRange FindCodeWindow(const ProcessMaps& maps, uint64_t instruction_address) {
  const MemoryMapping* mapping = maps.Find(instruction_address);
  if (mapping == nullptr || !mapping->readable) return {};
  uint64_t start = instruction_address - mapping->start > kCodeWindowBytes ? instruction_address - kCodeWindowBytes
                                                                           : mapping->start;
  uint64_t end = mapping->end - instruction_address > kCodeWindowBytes ? instruction_address + kCodeWindowBytes
                                                                       : mapping->end;
  return {start, end};
}

}  // namespace platform
