// The registry-file import into the per-user store, measured:
//   reg_import_bench [keys]
// Writes a registry file of `keys` keys (default 100,000), each with its
// default value and one named value, into a temporary state folder, imports
// it into an empty store there as orbweld-reg-import does, and prints the
// wall time, the number of times the store file was written (each write is a
// crash-safe replace: a rename into place, counted with inotify) and the
// size of the store afterwards.
#include <limits.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"
#include "platform/registry_file.h"

namespace {

// UTF-16LE with its byte-order mark, for ASCII text.
std::string Utf16(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char c : text) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

std::string RegistryFileText(long keys) {
  std::string text = "Windows Registry Editor Version 5.00\r\n";
  for (long i = 0; i < keys; ++i) {
    const std::string number = std::to_string(i);
    text += "[HKEY_CURRENT_USER\\SOFTWARE\\Orbweld Bench\\Group " + std::to_string(i / 1000) + "\\Key " + number +
            "]\r\n@=\"default " + number + "\"\r\n\"Name\"=\"value of key " + number + "\"\r\n";
  }
  return text;
}

// The renames into the folder that made `name` anew. The renames away from
// the temporary names are watched too: the kernel would otherwise merge each
// rename onto `name` with the one before it, unread.
int CountRenamesTo(int inotify_fd, const char* name) {
  int count = 0;
  alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    const ssize_t length = read(inotify_fd, buffer, sizeof buffer);
    if (length <= 0) return count;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && std::strcmp(event->name, name) == 0) ++count;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long keys = argc > 1 ? std::atol(argv[1]) : 100000;
  if (keys <= 0) {
    std::fprintf(stderr, "usage: reg_import_bench [keys]\n");
    return 2;
  }
  char folder_template[] = "/tmp/reg_import_bench.XXXXXX";
  if (mkdtemp(folder_template) == nullptr) return 1;
  const std::filesystem::path folder = folder_template;
  const std::filesystem::path state = folder / "state";
  std::filesystem::create_directories(state);
  setenv("ORBWELD_STATE_DIR", state.c_str(), 1);
  const std::filesystem::path file = folder / "bench.reg";
  std::ofstream(file, std::ios::binary) << Utf16(RegistryFileText(keys));

  const int inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0 || inotify_add_watch(inotify_fd, state.c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0) return 1;
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  const bool imported = platform::ImportRegistryFile(file.string(), &why);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int writes = CountRenamesTo(inotify_fd, "registry.json");
  close(inotify_fd);

  std::error_code error;
  const auto store_bytes = std::filesystem::file_size(state / "registry.json", error);
  std::printf("registry import: %ld keys (%ld values) in %.3f s, store written %d time(s), %llu bytes%s%s\n", keys,
              2 * keys, seconds, writes, error ? 0ULL : static_cast<unsigned long long>(store_bytes),
              imported ? "" : ", FAILED: ", imported ? "" : why.c_str());
  std::filesystem::remove_all(folder, error);
  return imported ? 0 : 1;
}
