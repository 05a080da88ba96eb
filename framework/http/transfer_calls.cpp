/*
 * Finds the transfer module's export, first among the symbols already in the process and otherwise
 * by loading the module file from the executable's folder. It calls the export and accepts the
 * table only when its recorded size matches this program's. TransferCalls keeps the outcome in a
 * function-local static, so the search runs once and any later call returns the same pointer.
 * Every failure writes one log line and gives null.
 */
#include "framework/http/transfer_calls.h"

#include <string>

#include "framework/log/logger.h"
#include "framework/path/path_helpers.h"
#include "platform/module_library.h"

namespace korlan_vexa {
namespace {

TransferCallTableFunction FindExport() {
  // Linked into the process already (tests and their tools link the module).
  if (void* linked = platform::FindHostSymbol(kTransferCallsExport)) {
    return reinterpret_cast<TransferCallTableFunction>(linked);
  }
  std::string folder;
  if (!framework::GetModuleDir(folder)) {
    framework::Logger::Default().LogE("[TransferCalls]the program's folder is unknown, %s not loaded",
                                      kTransferModuleFileName);
    return nullptr;
  }
  // The module is looked for only beside the executable, never on the loader's search path.
  const std::string path = framework::JoinPath(folder, kTransferModuleFileName);
  // Kept loaded for the rest of the process: requests may run until exit.
  const platform::ModuleLoad load = platform::LoadModule(path);
  if (load.handle == nullptr) {
    framework::Logger::Default().LogE("[TransferCalls]%s not loaded: %s", path, load.error);
    return nullptr;
  }
  auto found =
      reinterpret_cast<TransferCallTableFunction>(platform::FindModuleSymbol(load.handle, kTransferCallsExport));
  // The module stays loaded even when the export is missing; null is still returned.
  if (found == nullptr)
    framework::Logger::Default().LogE("[TransferCalls]%s exports no %s", path, kTransferCallsExport);
  return found;
}

const TransferCallTable* LoadCalls() {
  const TransferCallTableFunction get = FindExport();
  // A null from the export passes through as null.
  const TransferCallTable* calls = get != nullptr ? get() : nullptr;
  // A different size means the module was built with another layout, so its pointers could not be
  // used in this program's order.
  if (calls != nullptr && calls->size != sizeof(TransferCallTable)) {
    framework::Logger::Default().LogE("[TransferCalls]%s is of another build (%u bytes of calls, %zu expected)",
                                      kTransferModuleFileName, calls->size, sizeof(TransferCallTable));
    return nullptr;
  }
  return calls;
}

}  // namespace

const TransferCallTable* TransferCalls() {
  // Built once under the language's thread-safe static initialisation. A null result is kept too,
  // so a failed load is never retried.
  static const TransferCallTable* const calls = LoadCalls();
  return calls;
}

}  // namespace korlan_vexa
