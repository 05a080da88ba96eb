/*
 * Loads shared objects with dlopen, finds their exports with dlsym and closes them with dlclose.
 * Before a lookup, a stdcall-decorated name is reduced to the plain name an ELF symbol table
 * carries.
 */
#include "platform/module_library.h"

#include <dlfcn.h>

namespace platform {
namespace {

bool IsDecoratedName(std::string_view name) {
  const size_t at = name.rfind('@');
  // A decorated name has a leading '_', an '@' at index 2 or later, and one or more characters
  // after it, all digits: "_f@4" qualifies, while "_@4", "_f@" and "_f@x" do not.
  if (name.size() < 3 || name.front() != '_' || at == std::string_view::npos || at < 2 || at + 1 == name.size()) {
    return false;
  }
  for (size_t i = at + 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::string PlainSymbolName(std::string_view name) {
  if (!IsDecoratedName(name)) return std::string(name);
  // For "_f@4", rfind gives 2 and substr(1, 1) returns "f".
  return std::string(name.substr(1, name.rfind('@') - 1));
}

ModuleLoad LoadModule(const std::string& path) {
  ModuleLoad load;
  // RTLD_LOCAL keeps the module's own symbols from resolving anyone else's.
  load.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (load.handle == nullptr) {
    // dlerror can return null, so a fixed text stands in for the reason.
    const char* reason = dlerror();
    load.error = reason ? reason : "unknown reason";
  }
  return load;
}

void* FindModuleSymbol(ModuleHandle module, std::string_view name) {
  if (module == nullptr) return nullptr;
  const std::string plain = PlainSymbolName(name);
  return dlsym(module, plain.c_str());
}

bool FreeModule(ModuleHandle module) {
  if (module == nullptr) return false;
  return dlclose(module) == 0;
}

void* FindHostSymbol(const char* name) {
  if (name == nullptr) return nullptr;
  // RTLD_DEFAULT searches the process's global symbol scope, not any one module.
  return dlsym(RTLD_DEFAULT, name);
}

}  // namespace platform
