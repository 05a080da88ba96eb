/*
 * Embeds the program's own version in a named ELF section and reads that section back from other
 * ELF files. It does so by parsing the 64-bit header, the section header table and the section
 * name string table.
 */
#include "platform/file_version.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/version_numbers.h"

namespace platform {
namespace {

constexpr const char* kSectionName = ".orbweld_version";

// Kept in every binary that asks for versions, which the program itself does.
__attribute__((used, section(".orbweld_version"))) const uint16_t kEmbeddedVersion[4] = {
    ORBWELD_VERSION_MAJOR, ORBWELD_VERSION_MINOR, ORBWELD_VERSION_BUILD,
    ORBWELD_VERSION_REVISION};

bool ReadAt(std::ifstream& in, uint64_t offset, void* out, size_t size) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  // A read that runs past the end of the file yields fewer bytes and so false.
  return static_cast<size_t>(in.gcount()) == size;
}

uint16_t LittleEndian16(const unsigned char* bytes) {
  // Example: the bytes 0x02 and 0x01 give 0x0102, that is 258.
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

FileVersion OwnVersion() {
  return FileVersion{kEmbeddedVersion[0], kEmbeddedVersion[1], kEmbeddedVersion[2],
                     kEmbeddedVersion[3]};
}

bool ReadFileVersion(const std::string& path, FileVersion* version) {
  std::ifstream in(path, std::ios::binary);
  if (!in || version == nullptr) return false;
  Elf64_Ehdr header{};
  if (!ReadAt(in, 0, &header, sizeof(header))) return false;
  // Rejects files without the ELF magic, 32-bit files, unexpected section header sizes and a name
  // table index out of range. The index check also rejects a file with zero sections.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(in, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
    return false;
  }
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // Name tables above 1 MiB are refused, which bounds the allocation.
  if (names.sh_size > (1u << 20)) return false;
  // The extra zero byte ends the last name, so strcmp stops inside the buffer.
  std::vector<char> name_table(names.sh_size + 1, '\0');
  if (!ReadAt(in, names.sh_offset, name_table.data(), names.sh_size)) return false;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.sh_size) continue;
    if (std::strcmp(name_table.data() + section.sh_name, kSectionName) != 0) continue;
    unsigned char bytes[8];
    // The section must hold all four 16-bit numbers, that is 8 bytes.
    if (section.sh_size < sizeof(bytes) || !ReadAt(in, section.sh_offset, bytes, sizeof(bytes))) {
      return false;
    }
    *version = FileVersion{LittleEndian16(bytes), LittleEndian16(bytes + 2),
                           LittleEndian16(bytes + 4), LittleEndian16(bytes + 6)};
    return true;
  }
  return false;
}

}  // namespace platform
