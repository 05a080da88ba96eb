#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "platform/crash/dump_modules.h"
#include "platform/crash/elf_build_id.h"
#include "platform/crash/process_maps.h"
#include "platform/crash/process_memory.h"

namespace {

// Two readable pages with a pattern, then an unreadable one.
class PatternPages {
 public:
  PatternPages() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = static_cast<uint8_t*>(mapping);
    for (size_t i = 0; i < 2 * page_; ++i) base_[i] = static_cast<uint8_t>(i * 7 + 3);
    mprotect(base_ + 2 * page_, page_, PROT_NONE);
  }
  ~PatternPages() { munmap(base_, 3 * page_); }
  uint64_t address(size_t offset) const { return reinterpret_cast<uint64_t>(base_ + offset); }
  const uint8_t* bytes() const { return base_; }
  size_t page() const { return page_; }

 private:
  uint8_t* base_ = nullptr;
  size_t page_ = 0;
};

// A child process with the same memory (forked after the pages were made)
// that waits to be killed.
class ForkedCopy {
 public:
  ForkedCopy() {
    pid_ = fork();
    if (pid_ == 0) {
      for (;;) pause();
    }
  }
  ~ForkedCopy() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// Reads stop at the first unreadable page, both in our own process and in
// another one, and what was read is the memory's content.
TEST(ProcessMemoryTest, ReadsUpToTheFirstUnreadablePage) {
  const PatternPages pages;
  const ForkedCopy child;
  ASSERT_GT(child.pid(), 0);
  const TempFolder temp;
  for (pid_t pid : {getpid(), child.pid()}) {
    SCOPED_TRACE(pid == getpid() ? "own process" : "another process");
    platform::ProcessMemory memory(pid);
    const size_t skip = 100;
    const size_t readable = 2 * pages.page() - skip;

    std::vector<uint8_t> out(3 * pages.page(), 0);
    EXPECT_EQ(memory.Read(pages.address(skip), out.data(), out.size()), readable);
    EXPECT_EQ(memcmp(out.data(), pages.bytes() + skip, readable), 0);
    EXPECT_EQ(memory.Read(pages.address(2 * pages.page()), out.data(), 16), 0u);

    const std::string path = temp.path() + "/copy" + std::to_string(pid);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(memory.CopyToFile(fd, 8, pages.address(skip), 3 * pages.page()), readable);
    EXPECT_EQ(memory.CopyToFile(fd, 0, pages.address(2 * pages.page()), 16), 0u);
    std::vector<uint8_t> copied(readable);
    ASSERT_EQ(pread(fd, copied.data(), readable, 8), static_cast<ssize_t>(readable));
    EXPECT_EQ(memcmp(copied.data(), pages.bytes() + skip, readable), 0);
    close(fd);
  }
}

// The build id each loaded object's note holds, as the dynamic linker sees
// them, keyed by where each object starts in memory.
std::map<uint64_t, std::vector<uint8_t>> BuildIdsOfLoadedObjects() {
  std::map<uint64_t, std::vector<uint8_t>> ids;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& found = *static_cast<std::map<uint64_t, std::vector<uint8_t>>*>(data);
        // The kernel's vdso is no file, so no module of the map.
        if (std::string(info->dlpi_name).find("vdso") != std::string::npos) return 0;
        uint64_t first_load = UINT64_MAX;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < first_load) {
            first_load = info->dlpi_phdr[i].p_vaddr;
          }
        }
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type != PT_NOTE) continue;
          const auto* note = reinterpret_cast<const uint8_t*>(info->dlpi_addr + header.p_vaddr);
          const uint8_t* end = note + header.p_memsz;
          while (note + sizeof(ElfW(Nhdr)) <= end) {
            const auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note);
            const uint8_t* name = note + sizeof(ElfW(Nhdr));
            const uint8_t* desc = name + ((entry->n_namesz + 3) & ~3u);
            if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
              found[(info->dlpi_addr + first_load) & ~uint64_t{0xFFF}] = {desc, desc + entry->n_descsz};
            }
            note = desc + ((entry->n_descsz + 3) & ~3u);
          }
        }
        return 0;
      },
      &ids);
  return ids;
}

// Every module of our own map with a build id has the one the dynamic linker
// sees, and the program itself has one.
TEST(ElfBuildIdTest, ModulesOfTheRunningProcessHaveTheLinkersBuildIds) {
  std::map<uint64_t, std::vector<uint8_t>> expected = BuildIdsOfLoadedObjects();
  ASSERT_FALSE(expected.empty());
  platform::ProcessMaps maps;
  ASSERT_TRUE(maps.Read(getpid()));
  platform::ModuleRange modules[256];
  size_t count = platform::FindModules(maps, modules, 256);
  platform::ProcessMemory memory(getpid());
  size_t matched = 0;
  bool program_matched = false;
  char program[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", program, sizeof(program) - 1), 0);
  for (size_t i = 0; i < count; ++i) {
    const std::string path(modules[i].path, modules[i].path_length);
    uint8_t id[platform::kMaxBuildIdBytes];
    size_t bytes = platform::ReadElfBuildId(memory, modules[i].base, id, sizeof(id));
    auto known = expected.find(modules[i].base);
    if (known == expected.end()) {
      EXPECT_EQ(bytes, 0u) << path;
      continue;
    }
    EXPECT_EQ(std::vector<uint8_t>(id, id + bytes), known->second) << path;
    ++matched;
    program_matched |= path == program;
  }
  EXPECT_EQ(matched, expected.size());
  EXPECT_TRUE(program_matched);

  // Memory that holds no ELF image has no build id.
  const PatternPages pages;
  EXPECT_EQ(platform::ReadElfBuildId(memory, pages.address(0), nullptr, 0), 0u);
  EXPECT_EQ(platform::ReadElfBuildId(memory, pages.address(2 * pages.page()), nullptr, 0), 0u);
}

}  // namespace
