#include "app/ui/login/head_image_cache.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "framework/crypto/md5.h"
#include "framework/path/path_helpers.h"
#include "framework/text/fixed_buffers.h"
#include "framework/text/text_units.h"
#include "kit/graphics/image_decode.h"

namespace app {
namespace {

constexpr size_t kLongestPathUnits = framework::kFixedBufferUnits - 1;

// The text after the first ".cn/" wherever it stands, else after the first
// ".com/"; empty when neither occurs.
std::string NameAfterHost(const std::string& url) {
  for (std::string_view marker : {".cn/", ".com/"}) {
    const size_t at = url.find(marker);
    if (at != std::string::npos) return url.substr(at + marker.size());
  }
  return std::string();
}

// The system reads a path only up to a NUL, so a name holding one would
// name another file than the one checked here; a last component "." would
// name a folder.
bool NamesFileInsideCacheFolder(const std::string& name) {
  if (name.front() == '/' || name.find_first_of(std::string_view(":\0", 2)) != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view component = std::string_view(name).substr(start, end - start);
    if (component == ".." || (end == name.size() && component == ".")) return false;
    start = end + 1;
  }
  return true;
}

std::string CachePathFor(const std::string& folder, const std::string& name) {
  std::string path = folder + name;
  if (path.back() == '/') path += '0';
  return path;
}

bool Fits(const std::string& path) { return framework::CountUtf16Units(path) <= kLongestPathUnits; }

}  // namespace

std::string HeadImageCachePath(const std::string& url) {
  const std::string exe_folder = framework::GetExeFolder();
  if (exe_folder.empty()) return std::string();
  const std::string folder = exe_folder + "/dl/";
  const std::string md5_name = framework::Md5Hex(url);

  std::string name = NameAfterHost(url);
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || !NamesFileInsideCacheFolder(name)) name = md5_name;
  std::string path = CachePathFor(folder, name);
  if (!Fits(path)) path = CachePathFor(folder, md5_name);
  if (!Fits(path)) return std::string();
  framework::CreateFolders(path);
  return path;
}

bool IsUsableHeadImage(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  try {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return false;
    return kit::DecodeImageArgb(bytes).has_value();
  } catch (const std::exception&) {
    return false;  // the file cannot be read (or held): no image
  }
}

}  // namespace app
