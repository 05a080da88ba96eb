#include "framework/log/log_file.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "framework/log/log_file_pruning.h"
#include "framework/path/path_helpers.h"
#include "framework/text/code_page.h"
#include "framework/text/format.h"
#include "platform/debug_output.h"
#include "platform/exclusive_file.h"
#include "platform/process_ids.h"

namespace framework {

namespace log_file {
namespace {

constexpr size_t kPathUnits = 260;
constexpr size_t kFileLineUnits = 1024;
constexpr size_t kDebugMessageUnits = 2048;

// Recursive, so that a line logged from inside an append (a debug output sink
// that logs, say) cannot deadlock the process. Trivially destructible, so it
// outlives every thread that may still log during exit.
constinit std::recursive_mutex g_lock;
constinit platform::FileHandle g_file = platform::kInvalidFileHandle;
constinit bool g_creation_attempted = false;
constinit int g_process_id = -1;
constinit uint32_t g_line_counter = 0;
constinit std::once_flag g_process_id_once;

tm LocalNow() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local;
}

// Out-of-range fields would make the stamp, and so the file name, malformed.
void ClampTimeFields(tm* time) {
  if (time->tm_sec < 0 || time->tm_sec > 59) time->tm_sec = 0;
  if (time->tm_min < 0 || time->tm_min > 59) time->tm_min = 0;
  if (time->tm_hour < 0 || time->tm_hour > 23) time->tm_hour = 0;
  if (time->tm_mday < 1 || time->tm_mday > 31) time->tm_mday = 1;
  if (time->tm_mon < 0 || time->tm_mon > 11) time->tm_mon = 0;
  if (time->tm_wday < 0 || time->tm_wday > 6) time->tm_wday = 0;
  if (time->tm_yday < 0 || time->tm_yday > 365) time->tm_yday = 0;
  if (time->tm_year < 0 || time->tm_year > 8099 - 1900) time->tm_year = 0;
}

std::string CreationStamp() {
  tm now = LocalNow();
  ClampTimeFields(&now);
  char stamp[kPathUnits];
  size_t length = strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &now);
  return std::string(stamp, length);
}

// The folder of the executable, up to and including its last separator.
std::string ModuleFolder() {
  std::string module = GetModulePath();
  size_t slash = module.rfind('/');
  return slash == std::string::npos ? std::string() : module.substr(0, slash + 1);
}

void WriteUtf16(std::string_view utf8) {
  std::u16string wide;
  Utf8ToWide(std::string(utf8), wide);
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (char16_t unit : wide) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  platform::WriteFileBytes(g_file, bytes.data(), bytes.size());  // a lost line is not reported
}

// The closing step is registered by the program's very first static
// initialiser, so that it runs after the exit steps of every other global of
// the program: loggers may be used until then.
__attribute__((constructor(101))) void RegisterClosingAtExit() { std::atexit(Close); }

}  // namespace

void RecordProcessId() {
  std::call_once(g_process_id_once, [] { g_process_id = platform::CurrentProcessId(); });
}

void CreateOnce() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (g_creation_attempted) return;

  std::string module_folder = ModuleFolder();
  if (module_folder.empty()) return;  // never a "Logs" folder relative to wherever we run
  BoundedText log_folder = FormatBoundedUtf16(kPathUnits, "%s%s", module_folder, "Logs/");
  if (!log_folder.complete) return;
  std::string module_name_part = GetModuleFileNamePart();
  RemoveOldLogFiles(log_folder.text, module_name_part);

  // The limit is measured on the folder joined to the name part with its own
  // separator; the path itself leaves that doubled separator out.
  std::string name = module_name_part.empty() ? std::string() : module_name_part.substr(1);
  const size_t separator_units = module_name_part.size() - name.size();
  BoundedText path =
      FormatBoundedUtf16(kPathUnits - separator_units, "%s%s%s.log", log_folder.text, name, CreationStamp());
  if (!path.complete) return;

  CreateDirForPath(path.text.c_str());
  g_file = platform::CreateExclusiveFile(path.text);
  g_creation_attempted = true;
  if (g_file != platform::kInvalidFileHandle) {
    static constexpr unsigned char kByteOrderMark[] = {0xFF, 0xFE};
    platform::WriteFileBytes(g_file, kByteOrderMark, sizeof(kByteOrderMark));
  }
}

void Append(std::string_view message_part) {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  if (g_file == platform::kInvalidFileHandle) return;
  int error = 0;
  if (!platform::SeekFileToEnd(g_file, &error)) {
    platform::WriteDebugOutput(
        FormatBoundedUtf16(kDebugMessageUnits, "Set log file pointer at end fail , error id = %d !\n", error).text);
    return;
  }
  tm now = LocalNow();
  BoundedText line = FormatBoundedUtf16(kFileLineUnits, "%d\t%02d:%02d:%02d\t[P%d]%s",
                                        static_cast<int32_t>(g_line_counter), now.tm_hour, now.tm_min,
                                        now.tm_sec, g_process_id, message_part);
  ++g_line_counter;  // unsigned, so a very long run wraps instead of overflowing
  WriteUtf16(line.text);
}

void Close() {
  std::lock_guard<std::recursive_mutex> lock(g_lock);
  platform::CloseExclusiveFile(g_file);
  g_file = platform::kInvalidFileHandle;
}

}  // namespace log_file

}  // namespace framework
