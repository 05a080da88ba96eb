/*
 * Parses a Minidump file read whole into memory by walking the header's stream directory, and
 * copies chosen fields of the exception, thread list, system information, module list, memory
 * list, misc information and Linux maps streams into a MinidumpContents. Every read goes through
 * Bytes, whose Has check must pass before the unchecked little-endian reads at that offset.
 * ReadString and ReadBuildId follow addresses stored inside the system information and module
 * records. Any failed check ends the walk with a reason from Fail. The dump is accepted only when
 * the exception, thread list, system information and module list streams each appear exactly once.
 */
#include "framework/support/minidump_reader.h"

#include <fstream>
#include <iterator>

#include "platform/crash/minidump_format.h"


namespace {

namespace md = platform::minidump;

// Owns the file's bytes. Its readers do no bounds checking of their own, so callers must test Has
// over the range first.
class Bytes {
 public:
  explicit Bytes(std::vector<uint8_t> data) : data_(std::move(data)) {}
  size_t size() const { return data_.size(); }
  // True when [at, at+length) lies inside the data. Length is compared against size minus at only
  // after at is known not to exceed size, so the sum can never overflow.
  bool Has(uint64_t at, uint64_t length) const { return at <= data_.size() && length <= data_.size() - at; }
  // Builds the value little-endian by starting at the highest byte and working down: the bytes
  // 0x34 0x12 with width 2 give 0x1234.
  uint64_t Le(uint64_t at, int width) const {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | data_[at + i];
    return value;
  }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(Le(at, 2)); }
  uint32_t U32(uint64_t at) const { return static_cast<uint32_t>(Le(at, 4)); }
  uint64_t U64(uint64_t at) const { return Le(at, 8); }

 private:
  std::vector<uint8_t> data_;
};

// Stores the reason and returns false, so a failed check can end the parse in a single return.
bool Fail(std::string* error, const std::string& reason) {
  *error = reason;
  return false;
}

// The string is a 32-bit byte count, then that many bytes of UTF-16, then a zero unit. Each unit
// below 0x80 becomes its ASCII character and every other unit becomes '?', so a count of 6 yields
// three characters.
bool ReadString(const Bytes& file, uint32_t rva, std::string* text) {
  if (!file.Has(rva, 4)) return false;
  uint32_t bytes = file.U32(rva);
  // The count must be even, and the text plus its two-byte terminator must fit. For example, a
  // count of 4 needs 6 bytes after the count field.
  if (bytes % 2 != 0 || !file.Has(rva + 4, uint64_t{bytes} + 2)) return false;
  if (file.U16(rva + 4 + bytes) != 0) return false;
  text->clear();
  for (uint32_t i = 0; i < bytes; i += 2) {
    uint16_t unit = file.U16(rva + 4 + i);
    text->push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return true;
}

// A module's code-view record, when it has one, must be an ELF build id.
bool ReadBuildId(const Bytes& file, uint64_t location, std::vector<uint8_t>* id) {
  // Size and address are read without a check because location lies inside the module record, and
  // the caller has range-checked that whole stream.
  uint32_t size = file.U32(location);
  uint32_t rva = file.U32(location + 4);
  // A module with no record at all is accepted and leaves id empty.
  if (size == 0) return true;
  // A record needs the 4-byte signature plus at least one id byte, so 5 bytes at minimum. Every
  // byte after the signature is appended to id.
  if (size < 5 || !file.Has(rva, size) || file.U32(rva) != md::kCodeViewElfSignature) return false;
  for (uint32_t b = 4; b < size; ++b) id->push_back(static_cast<uint8_t>(file.Le(rva + b, 1)));
  return true;
}

}  // namespace

bool ReadMinidump(const std::string& path, MinidumpContents* out, std::string* error) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return Fail(error, "cannot open " + path);
  // Once the file is loaded, out is reset. A later failure therefore leaves out holding whatever
  // was parsed up to that point.
  Bytes file(std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), {}));
  *out = MinidumpContents();

  if (!file.Has(0, md::kHeaderSize)) return Fail(error, "shorter than a header");
  if (file.U32(0) != md::kSignature) return Fail(error, "bad signature");
  // Only the low 16 bits of the version field are compared; the high half is ignored.
  if ((file.U32(4) & 0xFFFF) != md::kVersion) return Fail(error, "bad version");
  uint32_t count = file.U32(8);
  uint32_t directory = file.U32(12);
  // count times the entry size is computed in 64 bits, so a huge count cannot wrap around and slip
  // past this check.
  if (!file.Has(directory, uint64_t{count} * md::kDirectoryEntrySize)) return Fail(error, "directory outside");

  // Each of these four streams may appear only once, and all four must appear.
  bool seen_exception = false, seen_threads = false, seen_system = false, seen_modules = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t entry = directory + uint64_t{i} * md::kDirectoryEntrySize;
    uint32_t type = file.U32(entry);
    uint32_t size = file.U32(entry + 4);
    uint32_t rva = file.U32(entry + 8);
    // Every stream, known or not, must lie inside the file. Each one is listed in stream_types in
    // directory order.
    if (!file.Has(rva, size)) return Fail(error, "stream outside the file");
    out->stream_types.push_back(type);

    if (type == md::kExceptionStream) {
      if (seen_exception || size != md::kExceptionStreamSize) return Fail(error, "bad exception stream");
      seen_exception = true;
      out->exception_thread_id = file.U32(rva);
      out->exception_code = file.U32(rva + 8);
      out->exception_address = file.U64(rva + 24);
      uint32_t parameters = file.U32(rva + 32);
      // Parameters are eight bytes each, starting at rva+40, so 15 of them end at rva+160, which
      // is where the context's size and address are read.
      if (parameters > 15) return Fail(error, "too many exception parameters");
      for (uint32_t p = 0; p < parameters; ++p) out->exception_parameters.push_back(file.U64(rva + 40 + 8 * p));
      uint32_t context_size = file.U32(rva + 160);
      uint32_t context_rva = file.U32(rva + 164);
      if (context_size != md::kContextAmd64Size || !file.Has(context_rva, context_size)) {
        return Fail(error, "bad exception context");
      }
      // The context size was pinned to the AMD64 size just above, so these fixed register offsets
      // stay inside the checked range.
      out->context_flags = file.U32(context_rva + md::kContextFlagsOffset);
      out->context_rip = file.U64(context_rva + md::kContextRipOffset);
      out->context_rsp = file.U64(context_rva + md::kContextRspOffset);
    } else if (type == md::kThreadListStream) {
      if (seen_threads || size < 4) return Fail(error, "bad thread list");
      seen_threads = true;
      uint32_t threads = file.U32(rva);
      // The stream size must match the thread count exactly, computed in 64 bits. A 4-byte stream
      // with a count of 0 is an empty list.
      if (size != 4 + uint64_t{threads} * md::kThreadSize) return Fail(error, "thread list size");
      for (uint32_t t = 0; t < threads; ++t) {
        uint64_t thread = rva + 4 + uint64_t{t} * md::kThreadSize;
        out->thread_ids.push_back(file.U32(thread));
        uint64_t stack_start = file.U64(thread + 24);
        uint32_t stack_size = file.U32(thread + 32);
        uint32_t stack_rva = file.U32(thread + 36);
        // Every thread's stack and context must lie inside the file, but only the first thread's
        // stack is copied out.
        if (!file.Has(stack_rva, stack_size)) return Fail(error, "thread stack outside");
        if (file.U32(thread + 40) != md::kContextAmd64Size || !file.Has(file.U32(thread + 44), md::kContextAmd64Size)) {
          return Fail(error, "thread context outside");
        }
        if (t == 0) {
          out->stack_start = stack_start;
          out->stack_size = stack_size;
          for (uint32_t b = 0; b < stack_size; ++b) out->stack_bytes.push_back(static_cast<uint8_t>(file.Le(stack_rva + b, 1)));
        }
      }
    } else if (type == md::kSystemInfoStream) {
      if (seen_system || size != md::kSystemInfoSize) return Fail(error, "bad system information");
      seen_system = true;
      out->architecture = file.U16(rva);
      out->platform_id = file.U32(rva + 20);
      // The version text is reached through an address stored in the stream. A malformed string
      // fails the whole read.
      if (!ReadString(file, file.U32(rva + 24), &out->version_text)) return Fail(error, "bad version text");
    } else if (type == md::kModuleListStream) {
      if (seen_modules || size < 4) return Fail(error, "bad module list");
      seen_modules = true;
      uint32_t modules = file.U32(rva);
      if (size != 4 + uint64_t{modules} * md::kModuleSize) return Fail(error, "module list size");
      for (uint32_t m = 0; m < modules; ++m) {
        uint64_t module = rva + 4 + uint64_t{m} * md::kModuleSize;
        MinidumpModule entry;
        entry.base = file.U64(module);
        entry.size = file.U32(module + 8);
        if (!ReadString(file, file.U32(module + 20), &entry.name)) return Fail(error, "bad module name");
        // Every module must carry either no code-view record or a valid build-id record.
        if (!ReadBuildId(file, module + md::kModuleCodeViewOffset, &entry.build_id)) {
          return Fail(error, "bad code-view record");
        }
        out->modules.push_back(entry);
      }
    } else if (type == md::kMemoryListStream) {
      // Unlike the four required streams, memory lists may repeat; each one appends its ranges to
      // memory.
      if (size < 4) return Fail(error, "bad memory list");
      uint32_t ranges = file.U32(rva);
      if (size != 4 + uint64_t{ranges} * md::kMemoryDescriptorSize) return Fail(error, "memory list size");
      for (uint32_t m = 0; m < ranges; ++m) {
        uint64_t descriptor = rva + 4 + uint64_t{m} * md::kMemoryDescriptorSize;
        MinidumpMemory memory = {file.U64(descriptor), file.U32(descriptor + 8)};
        // Only the range's location in the file is checked; the memory bytes themselves are not
        // copied.
        if (!file.Has(file.U32(descriptor + 12), memory.size)) return Fail(error, "memory outside the file");
        out->memory.push_back(memory);
      }
    } else if (type == md::kMiscInfoStream) {
      // The stream's first field must repeat the stream's own size, and that size must be at least
      // kMiscInfoSize.
      if (size < md::kMiscInfoSize || file.U32(rva) != size) return Fail(error, "bad misc information");
      // process_id stays 0 unless the flags field has the process-id bit set. A later misc stream
      // with the bit set overwrites the earlier value.
      if (file.U32(rva + 4) & md::kMiscInfoProcessId) out->process_id = file.U32(rva + 8);
    } else if (type == md::kLinuxMapsStream) {
      // The maps stream is copied byte for byte as text, with no check of its content. Several
      // maps streams are simply joined end to end.
      for (uint32_t b = 0; b < size; ++b) out->maps.push_back(static_cast<char>(file.Le(rva + b, 1)));
    }
  }
  // This is checked after the loop, so the required streams may come in any order.
  if (!seen_exception || !seen_threads || !seen_system || !seen_modules) return Fail(error, "a stream is missing");
  return true;
}
