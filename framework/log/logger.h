#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/log/log_levels.h"
#include "framework/text/format.h"

namespace framework {

// A named source of log lines. Which levels reach the debug output and which
// the process's log file is settled at construction from "LogConfig.ini"
// beside the executable (section [Default], overridden by a section named
// after the logger; keys "OutputDebugString" and "WriteToLogFile"), read once
// per process, by the first logger built. Without that file nothing is logged
// and no log file is created.
//
// Declare one per component as a global; it is immutable and usable from any
// thread, also during static initialisation and exit:
//   Logger g_cfg_log("CfgMgr");
//   g_cfg_log.LogT("[CfgMgr::Load]file:%s", path);
//   g_cfg_log.Error("[CfgMgr::Load]no repository address");
class Logger {
 public:
  // `name` (UTF-8, not null; "" is the default logger's) selects the
  // configuration section; it is shown in every line when it is shorter
  // than 32 bytes.
  explicit Logger(const char* name);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // A line at level T (E) from a printf-style format of the program itself
  // and its values (see framework/text/format.h).
  template <typename... Args>
  void LogT(const char* format, const Args&... args) const {
    LogFormatted(kLogT, format, args...);
  }
  template <typename... Args>
  void LogE(const char* format, const Args&... args) const {
    LogFormatted(kLogE, format, args...);
  }

  // A line at level T (E) holding `text` as it is ("%" included).
  void Trace(std::string_view text) const;
  void Error(std::string_view text) const;

  // The default logger (empty name, configured by [Default] alone), built
  // on first use.
  static const Logger& Default();

  // A line from an already formatted UTF-8 message at the lowest of the
  // given levels, with `module` shown in place of the logger's name; the
  // writer behind LogPrintf.
  void Write(const std::string& message, int levels, const std::string& module) const;

  uint32_t debug_mask() const { return debug_mask_; }
  uint32_t file_mask() const { return file_mask_; }
  const char* name() const { return name_; }

 private:
  static constexpr size_t kNameBytes = 32;
  static constexpr size_t kConfigTextBytes = 64;  // 15 UTF-16 units at most, in UTF-8

  bool Enabled(uint32_t levels) const { return ((debug_mask_ | file_mask_) & levels) != 0; }

  template <typename... Args>
  void LogFormatted(uint32_t level, const char* format, const Args&... args) const {
    if (!Enabled(level)) return;
    try {
      std::string values_format = ValuesFormat(level, format);
      Emit(level, FormatBoundedUtf16(kLineUnits, values_format, args...).text);
    } catch (...) {
      // Logging never fails its caller, not even for lack of memory.
    }
  }

  // The line's prefix and the caller's format, bounded like a message, and
  // ready to be used as the format of the caller's values.
  std::string ValuesFormat(uint32_t level, const char* format) const;
  std::string MessagePart(uint32_t level, std::string_view text) const;
  void Emit(uint32_t levels, const std::string& line) const;
  void LoadConfig(const char* section);

  static constexpr size_t kMessageUnits = 512;
  static constexpr size_t kLineUnits = 2048;

  // Fixed arrays keep the logger trivially destructible: globals destroyed
  // late in exit may still log through loggers defined in other files.
  uint32_t debug_mask_ = 0;
  uint32_t file_mask_ = 0;
  char name_[kNameBytes] = {};
  char default_debug_text_[kConfigTextBytes] = {};
  char default_file_text_[kConfigTextBytes] = {};
};

}  // namespace framework
