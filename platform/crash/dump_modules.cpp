/*
 * Groups a memory map's file-backed mappings into modules, walking the map in order. A mapping at
 * file offset 0 opens a module, and later mappings of the same path at nonzero offsets extend its
 * end. The module is kept only if one of its pieces was executable.
 */
#include "platform/crash/dump_modules.h"

#include <cstring>

namespace platform {
namespace {

bool SamePath(const MemoryMapping& mapping, const ModuleRange& module) {
  return mapping.path_length == module.path_length && memcmp(mapping.path, module.path, module.path_length) == 0;
}

bool IsFile(const MemoryMapping& mapping) { return mapping.path_length > 0 && mapping.path[0] == '/'; }

}  // namespace

size_t FindModules(const ProcessMaps& maps, ModuleRange* out, size_t capacity) {
  size_t count = 0;
  ModuleRange current;
  bool open = false;
  bool executable = false;
  // Closes the open module; modules beyond capacity are dropped, but the scan continues.
  auto finish = [&] {
    if (open && executable && count < capacity) out[count++] = current;
    open = false;
  };
  for (size_t i = 0; i < maps.count(); ++i) {
    const MemoryMapping& mapping = maps.at(i);
    if (!IsFile(mapping)) continue;
    if (open && mapping.offset != 0 && SamePath(mapping, current)) {
      current.end = mapping.end;
      executable |= mapping.executable;
      continue;
    }
    finish();
    if (mapping.offset != 0) continue;
    current = {mapping.path, mapping.path_length, mapping.start, mapping.end};
    executable = mapping.executable;
    open = true;
  }
  finish();
  return count;
}

}  // namespace platform
