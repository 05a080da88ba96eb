/*
 * Keeps the argument vector in one function-local static that SetCommandLineArguments fills and
 * every query reads, always skipping index 0. Flag queries convert each argument to UTF-8 and
 * compare it whole. Value queries find the first raw argument that contains the key, convert it,
 * and take the text after the key's first occurrence. The switch helpers at the end build on these
 * with the fixed keys defined at the top.
 */
#include "app/command_line.h"

#include <optional>

#include "framework/text/code_page.h"
#include "platform/utf8_text.h"

namespace app {

namespace {

const std::string kSilentShortFlag = "/S";
const std::string kSilentFlag = "/Silent";
const std::string kSkipSelectDirFlag = "/SkipSelDir";
const std::string kInstallDirKey = "/D=";
const std::string kInstallDirLongKey = "/Dst=";
const std::string kStartAfterInstallKey = "/StartAfterInstall=";

// A function-local static exists from its first call, so callers in other files never see it
// uninitialised, whatever order statics are set up in.
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

// File names are bytes, by convention UTF-8, whatever the locale says: an
// argument that is valid UTF-8 is taken as it stands (under the C locale a
// conversion would turn every non-ASCII character into U+FFFD). Only other
// bytes are read in the locale's character set.
bool ArgumentToUtf8(const std::string& argument, std::string& utf8) {
  if (platform::IsUtf8(argument)) {
    // Cuts at the first NUL. An argument from argv holds none, but an injected std::string may,
    // and then everything after it is dropped.
    utf8 = argument.substr(0, argument.find('\0'));
    return true;
  }
  return framework::AnsiToUtf8(argument, utf8);
}

}  // namespace

std::string ArgumentText(const std::string& argument) {
  std::string utf8;
  // The success flag is dropped, so the caller gets whatever the conversion left in utf8, which
  // starts out empty.
  ArgumentToUtf8(argument, utf8);
  return utf8;
}

void SetCommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  // Stops at argc or at the first null entry, whichever comes first. A null argv copies nothing.
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
  SetCommandLineArguments(std::move(arguments));
}

void SetCommandLineArguments(std::vector<std::string> arguments) { Arguments() = std::move(arguments); }

bool HasCmdArg(const std::string& key) {
  if (key.empty()) return false;
  const std::vector<std::string>& arguments = Arguments();
  // An argument that fails conversion is skipped rather than ending the search.
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string converted;
    if (ArgumentToUtf8(arguments[i], converted) && converted == key) return true;
  }
  return false;
}

bool FindCmdArg(const std::string& key, std::string& argument) {
  const std::vector<std::string>& arguments = Arguments();
  for (size_t i = 1; i < arguments.size(); ++i) {
    // The key is looked for in the raw bytes, before conversion. The first hit ends the search
    // even when its conversion then fails: with arguments "/S" and "x/D=y", key "/D=" settles on
    // "x/D=y".
    if (arguments[i].find(key) != std::string::npos) return ArgumentToUtf8(arguments[i], argument);
  }
  return false;
}

bool GetCmdArgValue(const std::string& key, std::string& value) {
  if (key.empty()) return false;
  std::string argument;
  if (!FindCmdArg(key, argument)) return false;
  // Searched again in the converted text, which may differ from the raw bytes, so the key can be
  // missing here although the raw argument held it.
  size_t found = argument.find(key);
  if (found == std::string::npos) return false;
  // "/D=/opt/game" gives "/opt/game"; for "x/D=y" the text before the key is dropped too, giving
  // "y".
  std::string rest = argument.substr(found + key.size());
  if (rest.empty()) return false;
  value = std::move(rest);
  return true;
}

bool GetCmdArgValueW(const std::string& key, std::string& value) {
  std::string utf8;
  if (!GetCmdArgValue(key, utf8)) return false;
  std::u16string wide;
  // A round trip from UTF-8 to UTF-16 and back; false when either step fails.
  return framework::Utf8ToWide(utf8, wide) && framework::WideToUtf8(wide, value);
}

bool IsSilentInstall() {
  static std::optional<bool> silent;
  // Kept in a function-local optional, so arguments set after the first call no longer change the
  // answer.
  if (!silent) silent = HasCmdArg(kSilentShortFlag) || HasCmdArg(kSilentFlag);
  return *silent;
}

bool IsSkipSelDir() { return HasCmdArg(kSkipSelectDirFlag); }

std::string GetCmdInstallDir() {
  std::string folder;
  if (GetCmdArgValueW(kInstallDirKey, folder) && !folder.empty()) return folder;
  folder.clear();
  if (GetCmdArgValueW(kInstallDirLongKey, folder) && !folder.empty()) return folder;
  return {};
}

bool CmdArgValueEquals(const std::string& text) {
  std::string value;
  return GetCmdArgValue(kStartAfterInstallKey, value) && value == text;
}

bool IsStartAfterInstall() {
  bool start = true;
  // Both checks read the same first argument containing the key, so at most one can match; any
  // other value leaves start true.
  if (CmdArgValueEquals("false")) start = false;
  if (CmdArgValueEquals("true")) start = true;
  return start;
}

}  // namespace app
