#include "framework/log/logger.h"

#include <cstring>

#include "framework/log/log_file.h"
#include "framework/path/path_helpers.h"
#include "framework/text/text_units.h"
#include "platform/debug_output.h"
#include "platform/ini_file.h"
#include "platform/process_ids.h"

namespace framework {

namespace {

constexpr size_t kConfigTextUnits = 16;
constexpr size_t kPrefixBytes = 512;

// Only the program's own format may act as a format: a name that becomes
// part of one is taken literally.
std::string EscapePercent(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    escaped.push_back(c);
    if (c == '%') escaped.push_back('%');
  }
  return escaped;
}

// As if read into a buffer of 16 UTF-16 units.
std::string ReadConfigText(const platform::IniDocument& file, const std::string& section, const std::string& key,
                           const std::string& fallback) {
  return CutToUtf16Units(file.GetString(section, key, fallback), kConfigTextUnits - 1);
}

void StoreText(const std::string& text, char* buffer, size_t size) {
  size_t length = PrefixBytesForBytes(text, size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

std::string ConfigPath() {
  std::string path;
  if (!ReplaceFileName(GetModulePath().c_str(), "LogConfig.ini", path)) return {};
  return path;
}

// "LogConfig.ini", read once, by the first logger built (most are built
// before main): every logger looks up four values, and a program has dozens
// of them. Never destroyed, as loggers may be built until the very end. Null
// without the file's path.
const platform::IniDocument* LogConfigFile() {
  static const platform::IniDocument* const file = []() -> const platform::IniDocument* {
    const std::string path = ConfigPath();
    if (path.empty()) return nullptr;
    return new platform::IniDocument(platform::IniDocument::Read(path));
  }();
  return file;
}

}  // namespace

Logger::Logger(const char* name) {
  log_file::RecordProcessId();
  const size_t length = std::strlen(name);
  if (length < kNameBytes) std::memcpy(name_, name, length + 1);
  try {
    LoadConfig(name);
  } catch (...) {
    // A logger that could not read its configuration stays silent.
  }
}

void Logger::LoadConfig(const char* section) {
  const platform::IniDocument* config = LogConfigFile();
  if (config == nullptr) return;
  const platform::IniDocument& file = *config;

  std::string default_debug = ReadConfigText(file, "Default", "OutputDebugString", "");
  StoreText(default_debug, default_debug_text_, sizeof(default_debug_text_));
  debug_mask_ = LevelMaskFromLetters(ReadConfigText(file, section, "OutputDebugString", default_debug));

  std::string default_file = ReadConfigText(file, "Default", "WriteToLogFile", "");
  StoreText(default_file, default_file_text_, sizeof(default_file_text_));
  file_mask_ = LevelMaskFromLetters(ReadConfigText(file, section, "WriteToLogFile", default_file));

  if (file_mask_ != 0) log_file::CreateOnce();
}

const Logger& Logger::Default() {
  static const Logger logger("");
  return logger;
}

std::string Logger::MessagePart(uint32_t level, std::string_view text) const {
  return FormatBoundedUtf16(kMessageUnits, "[T%d][%s][%s]%s\n", platform::CurrentThreadId(), name_,
                            LevelLetter(level), text)
      .text;
}

std::string Logger::ValuesFormat(uint32_t level, const char* format) const {
  // The message is cut where the prefix and the format together reach the
  // limit; the prefix itself is far shorter than that.
  std::string prefix = FormatText("[T%d][%s][%s]", platform::CurrentThreadId(), name_, LevelLetter(level));
  std::string message = BoundToUtf16Units(prefix + format + "\n", kMessageUnits).text;
  return EscapePercent(prefix) + message.substr(prefix.size());
}

void Logger::Trace(std::string_view text) const {
  if (!Enabled(kLogT)) return;
  try {
    Emit(kLogT, MessagePart(kLogT, text));
  } catch (...) {
  }
}

void Logger::Error(std::string_view text) const {
  if (!Enabled(kLogE)) return;
  try {
    Emit(kLogE, MessagePart(kLogE, text));
  } catch (...) {
  }
}

void Logger::Write(const std::string& message, int levels, const std::string& module) const {
  uint32_t bits = static_cast<uint32_t>(levels);
  if (!Enabled(bits)) return;
  try {
    std::string prefix =
        FormatBoundedBytes(kPrefixBytes, "[T%d][%s][%s]", platform::CurrentThreadId(), module, LevelLetter(bits)).text;
    Emit(bits, prefix + message + "\n");
  } catch (...) {
  }
}

void Logger::Emit(uint32_t levels, const std::string& line) const {
  if (debug_mask_ & levels) platform::WriteDebugOutput(line);
  if (file_mask_ & levels) log_file::Append(line);
}

}  // namespace framework
