// A head image's address, as a host's account list gives it (the input is
// the address), turned into its file in the cache folder "dl". The file
// always lies inside that folder: the name after "dl/" is the address's MD5
// or a tail of the address (backslashes as '/', "0" after a final '/'), holds
// no NUL, colon or backslash, does not start with '/', has no ".."
// component and names a file (its last component is neither empty nor ".").
// Whatever folders are made lie inside "dl" too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/ui/login/head_image_cache.h"
#include "framework/crypto/md5.h"
#include "fuzz_files.h"
#include "platform/executable_path.h"

namespace {

bool HasComponent(std::string_view name, std::string_view component) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == component) return true;
    start = end + 1;
  }
  return false;
}

bool IsTailOf(std::string_view name, std::string url) {
  for (char& c : url) {
    if (c == '\\') c = '/';
  }
  const std::string_view address(url);
  if (address.size() >= name.size() && address.substr(address.size() - name.size()) == name) return true;
  // "0" names the file of an address that ends in a separator.
  return name.size() >= 2 && name.substr(name.size() - 2) == "/0" && address.size() >= name.size() - 1 &&
         address.substr(address.size() - (name.size() - 1)) == name.substr(0, name.size() - 1);
}

void CheckName(std::string_view name, const std::string& url) {
  if (name.empty() || name.front() == '/') __builtin_trap();
  if (name.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) __builtin_trap();
  if (HasComponent(name, "..")) __builtin_trap();
  const std::string_view last = name.substr(name.rfind('/') + 1);
  if (last.empty() || last == ".") __builtin_trap();
  if (name != framework::Md5Hex(url) && !IsTailOf(name, url)) __builtin_trap();
}

// Nothing beside "dl" (and the program's own name, which is no file) may
// appear in the program's folder.
void CheckMadeFolders() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(FuzzFolder(), error)) {
    if (entry.path().filename() != "dl") __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetExecutablePathForTesting(FuzzFolder() + "/orbweld-downloader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each address starts from an empty program folder.
  std::error_code ignored;
  std::filesystem::remove_all(FuzzFolder() + "/dl", ignored);
  const std::string url(FuzzBytes(data, size));
  const std::string path = app::HeadImageCachePath(url);
  const std::string folder = FuzzFolder() + "/dl/";
  // The folder is short enough for the MD5 name always to fit.
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) __builtin_trap();
  CheckName(std::string_view(path).substr(folder.size()), url);
  CheckMadeFolders();
  return 0;
}
