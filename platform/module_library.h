#pragma once

#include <string>
#include <string_view>

// In place of the system's module loading: shared objects opened at run time
// (dlopen), their exported functions found by name (dlsym), and the
// executable's own exports found by the modules it loads.
namespace platform {

// An opened shared object; null when none.
using ModuleHandle = void*;

struct ModuleLoad {
  ModuleHandle handle = nullptr;
  std::string error;  // the system's reason when handle is null
};

// Opens the shared object at `path` (a full path), resolving every symbol now
// so that a module missing one fails here and not in the middle of a call.
ModuleLoad LoadModule(const std::string& path);

// The address of the export `name` of `module`, or null. A name carrying the
// stdcall decoration of the interface ("_create_pallixskiffet@4") is looked
// up by its plain C name ("create_pallixskiffet"), since an ELF symbol carries
// no such decoration.
void* FindModuleSymbol(ModuleHandle module, std::string_view name);

// Closes a module opened by LoadModule; false for null or when the system
// refuses. Nothing of the module may be called afterwards.
bool FreeModule(ModuleHandle module);

// The plain C name behind a stdcall-decorated one: a leading '_' and a final
// "@<digits>" are dropped. Any other name is returned as it is.
std::string PlainSymbolName(std::string_view name);

// The address of a function the executable exports to the modules it loads
// (linked with an export list), or null when the process exports none by
// that name.
void* FindHostSymbol(const char* name);

}  // namespace platform
