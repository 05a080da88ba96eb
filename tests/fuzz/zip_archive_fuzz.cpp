// Skin archives (res.zip) come from beside the program and may be damaged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "kit/resources/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto archive = kit::ZipArchive::FromBytes(std::string(FuzzBytes(data, size)));
  if (!archive) return 0;
  // The member names of the seed archives, so that mutations of their
  // entries are read, not only indexed.
  for (const char* name : {"skin.xml", "lang/en.xml", "empty.txt", "stored.txt", "big.bin"}) {
    if (archive->Contains(name)) (void)archive->Read(name);
  }
  return 0;
}
