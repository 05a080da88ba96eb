/*
 * Finds an ELF image's GNU build id in a process's memory. It reads the ELF header and up to 64
 * program headers at the image base, then takes the load bias from the lowest PT_LOAD address.
 * Each note segment is read into one static buffer and scanned, so calls must not overlap.
 */
#include "platform/crash/elf_build_id.h"

#include <elf.h>

#include <cstring>

namespace platform {
namespace {

constexpr size_t kMaxProgramHeaders = 64;
constexpr size_t kMaxNoteBytes = 4096;
uint8_t g_notes[kMaxNoteBytes];

bool ReadExactly(const ProcessMemory& memory, uint64_t address, void* out, size_t length) {
  return memory.Read(address, out, length) == length;
}

size_t Aligned4(size_t value) { return (value + 3) & ~size_t{3}; }

// Looks through one note segment for the GNU build id.
size_t FindBuildIdNote(const uint8_t* notes, size_t length, uint8_t* out, size_t out_size) {
  size_t at = 0;
  // Each note is a header, a name and a descriptor, and the name and descriptor are each padded to
  // 4 bytes.
  while (at <= length && length - at >= sizeof(Elf64_Nhdr)) {
    Elf64_Nhdr header;
    memcpy(&header, notes + at, sizeof(header));
    size_t name_at = at + sizeof(header);
    size_t desc_at = name_at + Aligned4(header.n_namesz);
    // Any size that runs past what was read ends the scan, which keeps the copies inside g_notes.
    if (header.n_namesz > length || header.n_descsz > length || desc_at + header.n_descsz > length) return 0;
    if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && memcmp(notes + name_at, "GNU", 4) == 0) {
      // An id longer than out_size is cut to fit.
      size_t bytes = header.n_descsz < out_size ? header.n_descsz : out_size;
      memcpy(out, notes + desc_at, bytes);
      return bytes;
    }
    at = desc_at + Aligned4(header.n_descsz);
  }
  return 0;
}

}  // namespace

size_t ReadElfBuildId(const ProcessMemory& memory, uint64_t base, uint8_t* out, size_t out_size) {
  Elf64_Ehdr elf;
  if (!ReadExactly(memory, base, &elf, sizeof(elf))) return 0;
  if (memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64) return 0;
  if (elf.e_phentsize != sizeof(Elf64_Phdr) || elf.e_phnum == 0) return 0;
  Elf64_Phdr headers[kMaxProgramHeaders];
  size_t count = elf.e_phnum < kMaxProgramHeaders ? elf.e_phnum : kMaxProgramHeaders;
  if (!ReadExactly(memory, base + elf.e_phoff, headers, count * sizeof(Elf64_Phdr))) return 0;

  // Addresses in the headers are relative to where the first loaded segment
  // was meant to go: zero for shared objects, the fixed address otherwise.
  uint64_t first_load = UINT64_MAX;
  for (size_t i = 0; i < count; ++i) {
    if (headers[i].p_type == PT_LOAD && headers[i].p_vaddr < first_load) first_load = headers[i].p_vaddr;
  }
  if (first_load == UINT64_MAX) return 0;
  // An executable linked at 0x400000 and mapped there has bias 0; a shared object with first_load
  // 0, mapped at 0x7f0000000000, has that address as its bias.
  uint64_t bias = base - (first_load & ~uint64_t{0xFFF});

  for (size_t i = 0; i < count; ++i) {
    if (headers[i].p_type != PT_NOTE) continue;
    size_t length = headers[i].p_memsz < kMaxNoteBytes ? headers[i].p_memsz : kMaxNoteBytes;
    size_t got = memory.Read(bias + headers[i].p_vaddr, g_notes, length);
    size_t bytes = FindBuildIdNote(g_notes, got, out, out_size);
    if (bytes > 0) return bytes;
  }
  return 0;
}

}  // namespace platform
