/*
 * Lays out a Minidump from the gathered threads, map and memory, writing each piece at an offset
 * it reserves in the file and recording the seven streams in a directory. Write fixes the order:
 * stack copies first, then the code window, then thread contexts. The thread list and the
 * exception record refer back to the offsets those steps left in g_memory and g_context_rvas. Each
 * list is reserved before its entries are filled in place. The directory and header go last, into
 * space kept right after the header. The module-level arrays are the writer's only large storage,
 * so one dump runs at a time.
 */
#include "platform/crash/process_dump_writer.h"

#include <signal.h>
#include <time.h>
#include <ucontext.h>

#include "platform/crash/dump_file.h"
#include "platform/crash/dump_memory_ranges.h"
#include "platform/crash/dump_modules.h"
#include "platform/crash/dump_system_info.h"
#include "platform/crash/elf_build_id.h"
#include "platform/crash/minidump_format.h"
#include "platform/crash/signal_safe_text.h"

namespace platform {
namespace {

namespace md = minidump;

// One per Add call in Write; any further Add would be dropped by the bounds check in Add.
constexpr uint32_t kStreamCount = 7;
// The directory follows the header directly, so the file's first free offset starts past the
// header and all seven directory entries.
constexpr uint32_t kDirectoryRva = md::kHeaderSize;

// Where one copied range lies: its start in the crashed process, the bytes that reached the file,
// and their file offset (0 when none did).
struct DumpedMemory {
  uint64_t start;
  uint32_t size;
  uint32_t rva;
};

struct DirectoryEntry {
  uint32_t type;
  uint32_t size;
  uint32_t rva;
};

constexpr size_t kMaxModules = 1024;
// A module name as a Minidump string: length, UTF-16LE text, terminator.
constexpr size_t kMaxNameBytes = 4 + 2 * 4096 + 2;

// One slot per thread stack, plus one for the code window.
DumpedMemory g_memory[kMaxDumpThreads + 1];
// Context offset of each thread, indexed like the captured threads; slot 0 is also the exception's
// context.
uint32_t g_context_rvas[kMaxDumpThreads];
ModuleRange g_modules[kMaxModules];
// Shared by every WriteName call; each name is appended to the file before the next one overwrites
// the buffer.
uint8_t g_name_buffer[kMaxNameBytes];

class StreamWriter {
 public:
  StreamWriter(int fd, const DumpSources& sources)
      : file_(fd, kDirectoryRva + kStreamCount * md::kDirectoryEntrySize), sources_(sources) {}

  bool Write() {
    WriteStacks();
    WriteCodeWindow();
    WriteContexts();
    Add(md::kThreadListStream, WriteThreadList());
    Add(md::kMemoryListStream, WriteMemoryList());
    Add(md::kExceptionStream, md::kExceptionStreamSize, WriteException());
    uint32_t system_rva = WriteSystemInfoStream(file_);
    Add(md::kSystemInfoStream, md::kSystemInfoSize, system_rva);
    Add(md::kModuleListStream, WriteModuleList());
    Add(md::kMiscInfoStream, md::kMiscInfoSize, WriteMiscInfo());
    Add(md::kLinuxMapsStream, WriteMaps());
    WriteDirectoryAndHeader();
    return file_.ok();
  }

 private:
  struct Placed {
    uint32_t size;
    uint32_t rva;
  };

  const CapturedThread& Thread(size_t index) const { return sources_.threads->at(index); }
  size_t ThreadCount() const { return sources_.threads->count(); }

  void Add(uint32_t type, Placed placed) { Add(type, placed.size, placed.rva); }
  void Add(uint32_t type, uint32_t size, uint32_t rva) {
    if (directory_count_ < kStreamCount) directory_[directory_count_++] = {type, size, rva};
  }

  // Copies a range into newly reserved file space, and ShrinkLast hands back what an early stop at
  // an unreadable page left unused. An empty range or a copy of 0 bytes gives size 0 and offset 0,
  // which WriteMemoryList leaves out.
  DumpedMemory CopyMemory(AddressRange range, uint32_t alignment) {
    uint64_t length = range.end - range.start;
    if (length == 0) return {range.start, 0, 0};
    uint32_t rva = file_.Allocate(length, alignment);
    uint64_t copied = sources_.memory->CopyToFile(file_.fd(), rva, range.start, length);
    file_.ShrinkLast(rva, copied);
    return {range.start, static_cast<uint32_t>(copied), copied > 0 ? rva : 0};
  }

  // Slot i of g_memory belongs to thread i, and memory_count_ then marks where the code window may
  // go. Only the crashing thread, in slot 0, falls back to its recorded bounds when the map shows
  // no stack for it.
  void WriteStacks() {
    for (size_t i = 0; i < ThreadCount(); ++i) {
      AddressRange range = FindStackRange(*sources_.maps, Thread(i).stack_pointer);
      if (i == 0 && range.end == range.start) range = CrashingStackFromBounds();
      g_memory[i] = CopyMemory(range, 16);
    }
    memory_count_ = ThreadCount();
  }

  // Without a memory map (no /proc), the bounds the crashing thread recorded
  // of its own stack still say where the stack lies; the copy stops at the
  // first unreadable page.
  AddressRange CrashingStackFromBounds() const {
    const CrashEvent& event = *sources_.event;
    uint64_t stack_pointer = Thread(0).stack_pointer;
    // Applies only when the map is empty; a stack pointer of 128 or less, or at or above the
    // recorded top, gives no range.
    if (sources_.maps->count() != 0 || stack_pointer <= 128 || event.stack_high <= stack_pointer) return {};
    // Starts 128 bytes below the stack pointer, rounded down to 16. Example: stack pointer
    // 0x70001234 gives 0x700011B4, rounded to 0x700011B0, then raised to stack_low if that is
    // higher.
    uint64_t start = (stack_pointer - 128) & ~uint64_t{15};
    if (start < event.stack_low) start = event.stack_low;
    // At most kMaxDumpStackBytes from start, otherwise up to the recorded top.
    uint64_t end = event.stack_high - start > kMaxDumpStackBytes ? start + kMaxDumpStackBytes : event.stack_high;
    return {start, end};
  }

  // Only where it does not repeat a stack already in the dump.
  void WriteCodeWindow() {
    AddressRange window = FindCodeWindow(*sources_.maps, sources_.event->instruction_address);
    if (window.end == window.start) return;
    for (size_t i = 0; i < memory_count_; ++i) {
      // Any overlap with a copied stack skips the window. Example: window [0x1000,0x1100) and a
      // stack at 0x10C0 of 0x200 bytes overlap, because 0x1000 < 0x12C0 and 0x10C0 < 0x1100.
      if (window.start < g_memory[i].start + g_memory[i].size && g_memory[i].start < window.end) return;
    }
    DumpedMemory copied = CopyMemory(window, 16);
    // Only a non-empty copy takes the extra slot.
    if (copied.size > 0) g_memory[memory_count_++] = copied;
  }

  void WriteContexts() {
    for (size_t i = 0; i < ThreadCount(); ++i) {
      g_context_rvas[i] = file_.Append(Thread(i).context, md::kContextAmd64Size, 16);
    }
  }

  Placed WriteThreadList() {
    // A count word, then one fixed-size record per thread, filled into the reserved list in place.
    uint32_t size = 4 + static_cast<uint32_t>(ThreadCount()) * md::kThreadSize;
    uint32_t rva = file_.Allocate(size, 8);
    uint8_t buffer[md::kThreadSize];
    Record count(buffer, 4);
    count.U32(0, static_cast<uint32_t>(ThreadCount()));
    file_.Write(rva, buffer, 4);
    for (size_t i = 0; i < ThreadCount(); ++i) {
      Record thread(buffer, md::kThreadSize);
      // Minidump thread record: id at 0, stack start at 24, stack location at 32, context location
      // at 40. An uncopied stack keeps size 0 and offset 0 here even though the memory list omits
      // it.
      thread.U32(0, static_cast<uint32_t>(Thread(i).id));
      thread.U64(24, g_memory[i].start);
      thread.Location(32, g_memory[i].size, g_memory[i].rva);
      thread.Location(40, md::kContextAmd64Size, g_context_rvas[i]);
      file_.Write(rva + 4 + static_cast<uint32_t>(i) * md::kThreadSize, buffer, md::kThreadSize);
    }
    return {size, rva};
  }

  Placed WriteMemoryList() {
    size_t listed = 0;
    // Counted first so the reserved size matches the entries written below, which skip the same
    // empty copies.
    for (size_t i = 0; i < memory_count_; ++i) listed += g_memory[i].size > 0 ? 1 : 0;
    uint32_t size = 4 + static_cast<uint32_t>(listed) * md::kMemoryDescriptorSize;
    uint32_t rva = file_.Allocate(size, 8);
    uint8_t buffer[md::kMemoryDescriptorSize];
    Record count(buffer, 4);
    count.U32(0, static_cast<uint32_t>(listed));
    file_.Write(rva, buffer, 4);
    uint32_t at = rva + 4;
    for (size_t i = 0; i < memory_count_; ++i) {
      if (g_memory[i].size == 0) continue;
      Record descriptor(buffer, md::kMemoryDescriptorSize);
      descriptor.U64(0, g_memory[i].start);
      descriptor.Location(8, g_memory[i].size, g_memory[i].rva);
      file_.Write(at, buffer, md::kMemoryDescriptorSize);
      at += md::kMemoryDescriptorSize;
    }
    return {size, rva};
  }

  uint32_t WriteException() {
    const CrashEvent& event = *sources_.event;
    uint8_t buffer[md::kExceptionStreamSize];
    Record exception(buffer, sizeof(buffer));
    // Minidump exception stream: thread id, then the record with code (the signal number) at 8,
    // flags (here the signal code) at 12, address at 24, parameter count at 32 and parameters from
    // 40; the context location is at 160.
    exception.U32(0, static_cast<uint32_t>(event.thread_id));
    exception.U32(8, static_cast<uint32_t>(event.signal_number));
    exception.U32(12, static_cast<uint32_t>(event.signal_code));
    exception.U64(24, event.instruction_address);
    // Memory faults get two parameters: the access kind and the faulting address.
    if (event.signal_number == SIGSEGV || event.signal_number == SIGBUS) {
      exception.U32(32, 2);
      exception.U64(40, AccessKind(event));
      exception.U64(48, event.fault_address);
    }
    // Slot 0 is the crashing thread.
    exception.Location(160, md::kContextAmd64Size, g_context_rvas[0]);
    return file_.Append(buffer, sizeof(buffer), 8);
  }

  // Access kind of a memory fault as readers expect it: 0 read, 1 write,
  // 8 execution (from the processor's page-fault error code).
  static uint64_t AccessKind(const CrashEvent& event) {
    const auto* machine = static_cast<const ucontext_t*>(event.machine_context);
    // Without a machine context the fault is reported as a read.
    if (machine == nullptr) return 0;
    uint64_t error = static_cast<uint64_t>(machine->uc_mcontext.gregs[REG_ERR]);
    // In the x86 page-fault error code, bit 4 marks an instruction fetch and bit 1 a write; a
    // fetch wins when both are set.
    if (error & 0x10) return 8;
    return (error & 0x2) ? 1 : 0;
  }

  uint32_t WriteName(const ModuleRange& module) {
    // Room is kept for the 4-byte length before the text and the 2-byte terminator after it.
    // Example: a 9-byte ASCII path becomes 18 bytes, stored as length 18, the text and two zeros,
    // 24 bytes appended.
    uint32_t bytes = static_cast<uint32_t>(
        Utf8ToUtf16Le(module.path, module.path_length, g_name_buffer + 4, kMaxNameBytes - 6));
    Record length(g_name_buffer, 4);
    length.U32(0, bytes);
    g_name_buffer[4 + bytes] = 0;
    g_name_buffer[5 + bytes] = 0;
    return file_.Append(g_name_buffer, 4 + bytes + 2, 4);
  }

  // The code-view record: the ELF signature and the build id.
  Placed WriteBuildId(const ModuleRange& module) {
    uint8_t record[4 + kMaxBuildIdBytes];
    size_t id_bytes = ReadElfBuildId(*sources_.memory, module.base, record + 4, kMaxBuildIdBytes);
    // No build id leaves the module's code-view location empty (size 0, offset 0).
    if (id_bytes == 0) return {0, 0};
    Record signature(record, 4);
    signature.U32(0, md::kCodeViewElfSignature);
    uint32_t size = static_cast<uint32_t>(4 + id_bytes);
    return {size, file_.Append(record, size, 4)};
  }

  Placed WriteModuleList() {
    // Modules beyond kMaxModules are not listed.
    size_t count = FindModules(*sources_.maps, g_modules, kMaxModules);
    uint32_t size = 4 + static_cast<uint32_t>(count) * md::kModuleSize;
    uint32_t rva = file_.Allocate(size, 8);
    uint8_t buffer[md::kModuleSize];
    Record header(buffer, 4);
    header.U32(0, static_cast<uint32_t>(count));
    file_.Write(rva, buffer, 4);
    for (size_t i = 0; i < count; ++i) {
      const ModuleRange& range = g_modules[i];
      // Name and build id are appended before the record so their offsets can go into it.
      uint32_t name_rva = WriteName(range);
      Placed build_id = WriteBuildId(range);
      Record module(buffer, md::kModuleSize);
      module.U64(0, range.base);
      uint64_t bytes = range.end - range.base;
      // The image size field is 32 bits wide, so larger spans are clamped to 0xFFFFFFFF.
      module.U32(8, static_cast<uint32_t>(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes));
      // Offset of the module's name string.
      module.U32(20, name_rva);
      module.Location(md::kModuleCodeViewOffset, build_id.size, build_id.rva);
      file_.Write(rva + 4 + static_cast<uint32_t>(i) * md::kModuleSize, buffer, md::kModuleSize);
    }
    return {size, rva};
  }

  uint32_t WriteMiscInfo() {
    uint8_t buffer[md::kMiscInfoSize];
    Record misc(buffer, sizeof(buffer));
    // The stream's own size first, then the flag saying the process id field is filled.
    misc.U32(0, md::kMiscInfoSize);
    misc.U32(4, md::kMiscInfoProcessId);
    misc.U32(8, static_cast<uint32_t>(sources_.process_id));
    return file_.Append(buffer, sizeof(buffer), 4);
  }

  Placed WriteMaps() {
    const ProcessMaps& maps = *sources_.maps;
    // The raw map text, as far as it was read, goes in unparsed.
    uint32_t size = static_cast<uint32_t>(maps.text_length());
    return {size, file_.Append(maps.text(), size, 4)};
  }

  void WriteDirectoryAndHeader() {
    uint8_t buffer[kStreamCount * md::kDirectoryEntrySize];
    Record directory(buffer, sizeof(buffer));
    // Only the entries actually added are written, and the header's stream count below matches
    // them.
    for (uint32_t i = 0; i < directory_count_; ++i) {
      directory.U32(i * md::kDirectoryEntrySize, directory_[i].type);
      directory.Location(i * md::kDirectoryEntrySize + 4, directory_[i].size, directory_[i].rva);
    }
    file_.Write(kDirectoryRva, buffer, directory_count_ * md::kDirectoryEntrySize);

    timespec now = {};
    // If the clock call fails, `now` stays zero; the seconds are truncated to 32 bits for the
    // header's time field at offset 20.
    clock_gettime(CLOCK_REALTIME, &now);
    // Reuses the directory buffer, which has already been written out.
    Record header(buffer, md::kHeaderSize);
    header.U32(0, md::kSignature);
    header.U32(4, md::kVersion);
    header.U32(8, directory_count_);
    header.U32(12, kDirectoryRva);
    header.U32(20, static_cast<uint32_t>(now.tv_sec));
    file_.Write(0, buffer, md::kHeaderSize);
  }

  DumpFile file_;
  const DumpSources& sources_;
  // Ranges in g_memory: the threads' stacks, then possibly the code window.
  size_t memory_count_ = 0;
  DirectoryEntry directory_[kStreamCount] = {};
  uint32_t directory_count_ = 0;
};

}  // namespace

bool WriteProcessDump(int fd, const DumpSources& sources) {
  // The writer lives on the caller's stack; all its large storage is module-level.
  StreamWriter writer(fd, sources);
  return writer.Write();
}

}  // namespace platform
