#include "app/run_at_startup.h"

#include "app/stages/windows_command_line.h"
#include "framework/path/path_helpers.h"
#include "platform/desktop_registration.h"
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
  // The store keeps the value as written; a Linux session reads only the
  // autostart entry, which is written and removed with it.
  if (!remove) {
    const auto key = platform::RegistryKey::Create(kRunKey);
    const bool stored = key && key->SetText(name, data);
    const bool entry_written = platform::WriteAutostartEntry(name, SplitWindowsCommandLine(data));
    return stored && entry_written;
  }
  const auto key = platform::RegistryKey::Open(kRunKey);
  const bool deleted = key && key->DeleteValue(name);
  const bool entry_removed = platform::RemoveAutostartEntry(name);
  return deleted && entry_removed;
}

// Written as the completion stage writes the game's value: a program folder
// with a blank must not make the session start the path's first word.
bool SetRunAtStartup(bool remove) {
  return WriteRegKeyForAtRun(kOwnValueName, RunValueText(GetExePath(), "").c_str(), remove);
}

std::string RunValueText(const std::string& program, const std::string& parameters) {
  const bool needs_quotes = program.find_first_of(" \t") != std::string::npos;
  return (needs_quotes ? "\"" + program + "\"" : program) + " " + parameters;
}

const std::string& GetExePath() {
  static const std::string path = framework::GetModulePath();
  return path;
}

}  // namespace app
