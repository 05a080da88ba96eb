#include "platform/crash/minidump_writer.h"

#include <cpuid.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/crash/minidump_format.h"
#include "platform/crash/signal_safe_text.h"

namespace platform {
namespace {

namespace md = minidump;

// ---- what is gathered before any crash ------------------------------------

struct PreparedSystemInfo {
  uint16_t processor_level = 0;
  uint16_t processor_revision = 0;
  uint8_t processor_count = 0;
  uint32_t major_version = 0;
  uint32_t minor_version = 0;
  uint32_t build_number = 0;
  uint32_t vendor_id[3] = {};
  uint32_t version_information = 0;
  uint32_t feature_information = 0;
  uint32_t extended_features = 0;
  // The system's version text as UTF-16LE (without a terminator).
  uint8_t version_text[512] = {};
  uint32_t version_text_bytes = 0;
};

PreparedSystemInfo g_system;

// Modules found in /proc/self/maps while a dump is written.
constexpr size_t kMaxModules = 1024;
constexpr size_t kModuleNameStorage = 256 * 1024;
struct ModuleEntry {
  uint64_t base;
  uint64_t end;
  uint32_t name_offset;  // into g_module_names
  uint32_t name_length;
  uint32_t name_rva;
};
ModuleEntry g_modules[kMaxModules];
size_t g_module_count = 0;
char g_module_names[kModuleNameStorage];
size_t g_module_names_used = 0;

constexpr size_t kMapsChunk = 16 * 1024;
char g_maps_buffer[kMapsChunk];

// A module name as a Minidump string: length, UTF-16LE text, terminator.
constexpr size_t kMaxNameBytes = 4 + 2 * 4096 + 2;
uint8_t g_name_buffer[kMaxNameBytes];

// The most of a thread's stack that goes into a dump.
constexpr uint64_t kMaxStackBytes = 256 * 1024;
// Below the stack pointer lies the red zone that leaf functions may use.
constexpr uint64_t kRedZoneBytes = 128;

uint32_t ParseVersionPart(const char*& text) {
  uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<uint32_t>(*text++ - '0');
  if (*text == '.') ++text;
  return value;
}

void PrepareProcessorInfo() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    g_system.vendor_id[0] = b;
    g_system.vendor_id[1] = d;
    g_system.vendor_id[2] = c;
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    g_system.version_information = a;
    g_system.feature_information = d;
    uint32_t family = (a >> 8) & 0xF;
    uint32_t model = (a >> 4) & 0xF;
    if (family == 0xF) family += (a >> 20) & 0xFF;
    if (family == 0x6 || family >= 0xF) model += ((a >> 16) & 0xF) << 4;
    g_system.processor_level = static_cast<uint16_t>(family);
    g_system.processor_revision = static_cast<uint16_t>((model << 8) | (a & 0xF));
  }
  if (__get_cpuid(0x80000001, &a, &b, &c, &d)) g_system.extended_features = b;
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  g_system.processor_count = static_cast<uint8_t>(processors < 1 ? 1 : (processors > 255 ? 255 : processors));
}

void PrepareSystemVersion() {
  struct utsname name = {};
  if (uname(&name) != 0) return;
  const char* release = name.release;
  g_system.major_version = ParseVersionPart(release);
  g_system.minor_version = ParseVersionPart(release);
  g_system.build_number = ParseVersionPart(release);
  char text[sizeof(name.sysname) + sizeof(name.release) + sizeof(name.version) + sizeof(name.machine) + 4] = {};
  AppendText(text, sizeof(text), name.sysname);
  AppendText(text, sizeof(text), " ");
  AppendText(text, sizeof(text), name.release);
  AppendText(text, sizeof(text), " ");
  AppendText(text, sizeof(text), name.version);
  AppendText(text, sizeof(text), " ");
  AppendText(text, sizeof(text), name.machine);
  g_system.version_text_bytes = static_cast<uint32_t>(
      Utf8ToUtf16Le(text, TextLength(text), g_system.version_text, sizeof(g_system.version_text)));
}

// ---- little-endian records -------------------------------------------------

class Record {
 public:
  Record(uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) { memset(bytes, 0, size); }
  void U8(size_t at, uint8_t v) { Put(at, &v, 1); }
  void U16(size_t at, uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; Put(at, b, 2); }
  void U32(size_t at, uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    Put(at, b, 4);
  }
  void U64(size_t at, uint64_t v) {
    U32(at, static_cast<uint32_t>(v));
    U32(at + 4, static_cast<uint32_t>(v >> 32));
  }
  void Location(size_t at, uint32_t size, uint32_t rva) {
    U32(at, size);
    U32(at + 4, rva);
  }
  void Put(size_t at, const void* data, size_t length) {
    if (at + length <= size_) memcpy(bytes_ + at, data, length);
  }

 private:
  uint8_t* bytes_;
  size_t size_;
};

class DumpFile {
 public:
  explicit DumpFile(int fd) : fd_(fd) {}
  bool ok() const { return ok_; }

  void Write(uint32_t rva, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (ok_ && length > 0) {
      ssize_t written = pwrite(fd_, bytes, length, rva);
      if (written <= 0) {
        ok_ = false;
        return;
      }
      bytes += written;
      length -= static_cast<size_t>(written);
      rva += static_cast<uint32_t>(written);
    }
  }

  // Copies memory of this process that may be partly unreadable; returns how
  // many bytes from its start reached the file.
  size_t WriteMemory(uint32_t rva, uint64_t address, uint64_t length) {
    // The system call itself, not a library wrapper that might inspect the
    // memory: parts of a stack may be unreadable, and the kernel just stops
    // there.
    long written = syscall(SYS_pwrite64, fd_, reinterpret_cast<const void*>(address), length, rva);
    return written > 0 ? static_cast<size_t>(written) : 0;
  }

 private:
  int fd_;
  bool ok_ = true;
};

uint32_t Align(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

// ---- /proc/self/maps -------------------------------------------------------

bool ParseHex(const char*& text, const char* end, uint64_t* value) {
  uint64_t result = 0;
  const char* start = text;
  while (text < end) {
    char c = *text;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    result = (result << 4) | static_cast<uint64_t>(digit);
    ++text;
  }
  *value = result;
  return text != start;
}

// One line: "start-end perms offset dev inode   path". A file mapped at
// offset 0 starts a module; later mappings of the same file extend it.
void AddMapsLine(const char* line, const char* end) {
  uint64_t start = 0, stop = 0, offset = 0;
  const char* p = line;
  if (!ParseHex(p, end, &start) || p >= end || *p != '-') return;
  ++p;
  if (!ParseHex(p, end, &stop)) return;
  for (int field = 0; field < 2; ++field) {  // to the offset field
    while (p < end && *p == ' ') ++p;
    if (field == 1) break;
    while (p < end && *p != ' ') ++p;
  }
  if (!ParseHex(p, end, &offset)) return;
  const char* path = p;
  while (path < end && *path != '/') ++path;
  if (path >= end) return;
  size_t length = static_cast<size_t>(end - path);

  if (g_module_count > 0) {
    ModuleEntry& last = g_modules[g_module_count - 1];
    if (offset != 0 && last.name_length == length &&
        memcmp(g_module_names + last.name_offset, path, length) == 0) {
      if (stop > last.end) last.end = stop;
      return;
    }
  }
  if (offset != 0 || g_module_count == kMaxModules) return;
  if (g_module_names_used + length > kModuleNameStorage) return;
  memcpy(g_module_names + g_module_names_used, path, length);
  g_modules[g_module_count++] = {start, stop, static_cast<uint32_t>(g_module_names_used),
                                 static_cast<uint32_t>(length), 0};
  g_module_names_used += length;
}

void ReadModules() {
  g_module_count = 0;
  g_module_names_used = 0;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t filled = 0;
  bool skipping = false;  // inside a line too long for the buffer
  for (;;) {
    ssize_t got = read(fd, g_maps_buffer + filled, kMapsChunk - filled);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
    size_t line_start = 0;
    for (size_t i = 0; i < filled; ++i) {
      if (g_maps_buffer[i] != '\n') continue;
      if (!skipping) AddMapsLine(g_maps_buffer + line_start, g_maps_buffer + i);
      skipping = false;
      line_start = i + 1;
    }
    if (line_start == 0 && filled == kMapsChunk) {
      skipping = true;
      filled = 0;
      continue;
    }
    memmove(g_maps_buffer, g_maps_buffer + line_start, filled - line_start);
    filled -= line_start;
  }
  close(fd);
}

// ---- the streams -------------------------------------------------------------

void FillContext(Record& context, const CrashEvent& event) {
  const auto* machine = static_cast<const ucontext_t*>(event.machine_context);
  constexpr uint32_t kControl = 0x1, kInteger = 0x2, kSegments = 0x4, kFloatingPoint = 0x8;
  uint32_t flags = md::kContextAmd64 | kControl | kInteger | kSegments;
  if (machine == nullptr) {
    context.U64(md::kContextRipOffset, event.instruction_address);
    context.U32(md::kContextFlagsOffset, md::kContextAmd64 | kControl);
    return;
  }
  const greg_t* r = machine->uc_mcontext.gregs;
  uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
  context.U16(56, static_cast<uint16_t>(segments));        // cs
  context.U16(62, static_cast<uint16_t>(segments >> 32));  // fs
  context.U16(64, static_cast<uint16_t>(segments >> 16));  // gs
  context.U16(66, static_cast<uint16_t>(segments >> 48));  // ss
  context.U32(68, static_cast<uint32_t>(r[REG_EFL]));
  const int order[] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                       REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
  for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i) {
    context.U64(120 + 8 * i, static_cast<uint64_t>(r[order[i]]));
  }
  context.U64(md::kContextRipOffset, static_cast<uint64_t>(r[REG_RIP]));
  if (machine->uc_mcontext.fpregs != nullptr) {
    // The saved floating-point state has the same 512-byte layout as the
    // record's save area.
    context.Put(256, machine->uc_mcontext.fpregs, 512);
    context.U32(52, machine->uc_mcontext.fpregs->mxcsr);
    flags |= kFloatingPoint;
  }
  context.U32(md::kContextFlagsOffset, flags);
}

uint64_t StackPointer(const CrashEvent& event) {
  const auto* machine = static_cast<const ucontext_t*>(event.machine_context);
  return machine != nullptr ? static_cast<uint64_t>(machine->uc_mcontext.gregs[REG_RSP]) : 0;
}

// Access kind of a memory fault as readers expect it: 0 read, 1 write,
// 8 execution (from the processor's page-fault error code).
uint64_t AccessKind(const CrashEvent& event) {
  const auto* machine = static_cast<const ucontext_t*>(event.machine_context);
  if (machine == nullptr) return 0;
  uint64_t error = static_cast<uint64_t>(machine->uc_mcontext.gregs[REG_ERR]);
  if (error & 0x10) return 8;
  return (error & 0x2) ? 1 : 0;
}

}  // namespace

void PrepareMinidumpWriter() {
  g_system = PreparedSystemInfo();
  PrepareProcessorInfo();
  PrepareSystemVersion();
}

bool WriteMinidump(int fd, const CrashEvent& event) {
  DumpFile file(fd);
  ReadModules();

  // Where everything goes.
  constexpr uint32_t kStreamCount = 4;
  const uint32_t directory_rva = md::kHeaderSize;
  const uint32_t system_rva = directory_rva + kStreamCount * md::kDirectoryEntrySize;
  const uint32_t version_text_rva = system_rva + md::kSystemInfoSize;
  const uint32_t exception_rva = Align(version_text_rva + 4 + g_system.version_text_bytes + 2, 8);
  const uint32_t context_rva = Align(exception_rva + md::kExceptionStreamSize, 16);
  const uint32_t thread_list_rva = context_rva + md::kContextAmd64Size;
  const uint32_t thread_list_size = 4 + md::kThreadSize;
  const uint32_t module_list_rva = Align(thread_list_rva + thread_list_size, 8);
  const uint32_t module_list_size = 4 + static_cast<uint32_t>(g_module_count) * md::kModuleSize;
  uint32_t next_rva = Align(module_list_rva + module_list_size, 4);

  // Module names.
  for (size_t i = 0; i < g_module_count; ++i) {
    ModuleEntry& module = g_modules[i];
    uint32_t bytes = static_cast<uint32_t>(Utf8ToUtf16Le(g_module_names + module.name_offset, module.name_length,
                                                         g_name_buffer + 4, kMaxNameBytes - 6));
    Record name(g_name_buffer, 4);
    name.U32(0, bytes);
    g_name_buffer[4 + bytes] = 0;
    g_name_buffer[5 + bytes] = 0;
    module.name_rva = next_rva;
    file.Write(next_rva, g_name_buffer, 4 + bytes + 2);
    next_rva = Align(next_rva + 4 + bytes + 2, 4);
  }

  // The faulting thread's stack, from just below its stack pointer towards
  // its base. The pages nearest the pointer may be gone after an overflow.
  const uint32_t stack_rva = Align(next_rva, 16);
  uint64_t stack_start = StackPointer(event);
  stack_start = stack_start > kRedZoneBytes ? (stack_start - kRedZoneBytes) & ~uint64_t{15} : 0;
  if (event.stack_low != 0 && stack_start < event.stack_low) stack_start = event.stack_low;
  uint64_t stack_end = stack_start + kMaxStackBytes;
  if (event.stack_high > stack_start && event.stack_high < stack_end) stack_end = event.stack_high;
  size_t stack_bytes = 0;
  for (int attempt = 0; attempt < 4 && stack_start != 0 && stack_start < stack_end; ++attempt) {
    stack_bytes = file.WriteMemory(stack_rva, stack_start, stack_end - stack_start);
    if (stack_bytes > 0) break;
    stack_start = (stack_start + 4096) & ~uint64_t{4095};
  }

  uint8_t buffer[md::kContextAmd64Size];

  {  // Context of the faulting thread.
    Record context(buffer, md::kContextAmd64Size);
    FillContext(context, event);
    file.Write(context_rva, buffer, md::kContextAmd64Size);
  }
  {  // Thread list: the faulting thread.
    Record list(buffer, thread_list_size);
    list.U32(0, 1);
    list.U32(4, static_cast<uint32_t>(event.thread_id));
    list.U64(4 + 24, stack_start);
    list.Location(4 + 32, static_cast<uint32_t>(stack_bytes), stack_rva);
    list.Location(4 + 40, md::kContextAmd64Size, context_rva);
    file.Write(thread_list_rva, buffer, thread_list_size);
  }
  {  // Exception.
    Record exception(buffer, md::kExceptionStreamSize);
    exception.U32(0, static_cast<uint32_t>(event.thread_id));
    exception.U32(8, static_cast<uint32_t>(event.signal_number));
    exception.U32(12, static_cast<uint32_t>(event.signal_code));
    exception.U64(24, event.instruction_address);
    if (event.signal_number == SIGSEGV || event.signal_number == SIGBUS) {
      exception.U32(32, 2);
      exception.U64(40, AccessKind(event));
      exception.U64(48, event.fault_address);
    }
    exception.Location(160, md::kContextAmd64Size, context_rva);
    file.Write(exception_rva, buffer, md::kExceptionStreamSize);
  }
  {  // System information and its version text.
    Record system(buffer, md::kSystemInfoSize);
    system.U16(0, md::kArchitectureAmd64);
    system.U16(2, g_system.processor_level);
    system.U16(4, g_system.processor_revision);
    system.U8(6, g_system.processor_count);
    system.U32(8, g_system.major_version);
    system.U32(12, g_system.minor_version);
    system.U32(16, g_system.build_number);
    system.U32(20, md::kPlatformLinux);
    system.U32(24, version_text_rva);
    for (int i = 0; i < 3; ++i) system.U32(32 + 4 * i, g_system.vendor_id[i]);
    system.U32(44, g_system.version_information);
    system.U32(48, g_system.feature_information);
    system.U32(52, g_system.extended_features);
    file.Write(system_rva, buffer, md::kSystemInfoSize);

    Record length(buffer, 4);
    length.U32(0, g_system.version_text_bytes);
    file.Write(version_text_rva, buffer, 4);
    file.Write(version_text_rva + 4, g_system.version_text, g_system.version_text_bytes);
    const uint8_t terminator[2] = {0, 0};
    file.Write(version_text_rva + 4 + g_system.version_text_bytes, terminator, 2);
  }
  {  // Module list, written in pieces to keep the handler's stack small.
    Record count(buffer, 4);
    count.U32(0, static_cast<uint32_t>(g_module_count));
    file.Write(module_list_rva, buffer, 4);
    for (size_t i = 0; i < g_module_count; ++i) {
      const ModuleEntry& entry = g_modules[i];
      Record module(buffer, md::kModuleSize);
      module.U64(0, entry.base);
      uint64_t size = entry.end - entry.base;
      module.U32(8, static_cast<uint32_t>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size));
      module.U32(20, entry.name_rva);
      file.Write(module_list_rva + 4 + static_cast<uint32_t>(i) * md::kModuleSize, buffer, md::kModuleSize);
    }
  }
  {  // Directory and, last, the header: a dump cut short has no valid header.
    const uint32_t entries[kStreamCount][3] = {
        {md::kThreadListStream, thread_list_size, thread_list_rva},
        {md::kModuleListStream, module_list_size, module_list_rva},
        {md::kExceptionStream, md::kExceptionStreamSize, exception_rva},
        {md::kSystemInfoStream, md::kSystemInfoSize, system_rva},
    };
    Record directory(buffer, kStreamCount * md::kDirectoryEntrySize);
    for (uint32_t i = 0; i < kStreamCount; ++i) {
      directory.U32(i * 12, entries[i][0]);
      directory.Location(i * 12 + 4, entries[i][1], entries[i][2]);
    }
    file.Write(directory_rva, buffer, kStreamCount * md::kDirectoryEntrySize);

    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    Record header(buffer, md::kHeaderSize);
    header.U32(0, md::kSignature);
    header.U32(4, md::kVersion);
    header.U32(8, kStreamCount);
    header.U32(12, directory_rva);
    header.U32(20, static_cast<uint32_t>(now.tv_sec));
    file.Write(0, buffer, md::kHeaderSize);
  }
  return file.ok();
}

}  // namespace platform
