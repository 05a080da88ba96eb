#include "framework/http/transfer_calls.h"

#include <string>

#include "framework/log/logger.h"
#include "framework/path/path_helpers.h"
#include "platform/module_library.h"

namespace korlan_vexa {
namespace {

transfer_calls_function FindExport() {
  // Linked into the process already (tests and their tools link the module).
  if (void* linked = platform::FindHostSymbol(kTransferCallsExport)) {
    return reinterpret_cast<transfer_calls_function>(linked);
  }
  std::string folder;
  if (!framework::GetModuleDir(folder)) {
    framework::Logger::Default().LogE("[TransferCalls]the program's folder is unknown, %s not loaded",
                                      kTransferModuleFileName);
    return nullptr;
  }
  const std::string path = framework::JoinPath(folder, kTransferModuleFileName);
  // Kept loaded for the rest of the process: requests may run until exit.
  const platform::ModuleLoad load = platform::LoadModule(path);
  if (load.handle == nullptr) {
    framework::Logger::Default().LogE("[TransferCalls]%s not loaded: %s", path, load.error);
    return nullptr;
  }
  auto found = reinterpret_cast<transfer_calls_function>(platform::FindModuleSymbol(load.handle, kTransferCallsExport));
  if (found == nullptr)
    framework::Logger::Default().LogE("[TransferCalls]%s exports no %s", path, kTransferCallsExport);
  return found;
}

const transfer_calls* LoadCalls() {
  const transfer_calls_function get = FindExport();
  const transfer_calls* calls = get != nullptr ? get() : nullptr;
  if (calls != nullptr && calls->size != sizeof(transfer_calls)) {
    framework::Logger::Default().LogE("[TransferCalls]%s is of another build (%u bytes of calls, %zu expected)",
                                      kTransferModuleFileName, calls->size, sizeof(transfer_calls));
    return nullptr;
  }
  return calls;
}

}  // namespace

const transfer_calls* TransferCalls() {
  static const transfer_calls* const calls = LoadCalls();
  return calls;
}

}  // namespace korlan_vexa
