#include "app/run_at_startup.h"

#include "framework/path/path_helpers.h"
#include "platform/registry.h"

namespace app {

namespace {

constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kOwnValueName = "Quilldrop";

}  // namespace

bool WriteRegKeyForAtRun(const char* name, const char* data, bool remove) {
  if (name == nullptr || data == nullptr) {
    return false;
  }
  if (!remove) {
    const auto key = platform::RegistryKey::Create(kRunKey);
    return key && key->SetText(name, data);
  }
  const auto key = platform::RegistryKey::Open(kRunKey);
  return key && key->DeleteValue(name);
}

bool SetRunAtStartup(bool remove) { return WriteRegKeyForAtRun(kOwnValueName, GetExePath().c_str(), remove); }

std::string RunValueText(const std::string& program, const std::string& parameters) {
  const bool needs_quotes = program.find_first_of(" \t") != std::string::npos;
  return (needs_quotes ? "\"" + program + "\"" : program) + " " + parameters;
}

const std::string& GetExePath() {
  static const std::string path = framework::GetModulePath();
  return path;
}

}  // namespace app
