#pragma once

#include <string>
#include <string_view>

// One rule for a path from outside that must name something inside a folder:
// the files the repository lists, the install script's executables and the
// launcher's name from the repository's answer. The download engine uses it
// too, and links nothing of the framework: the rule lives in this header.
namespace framework {

// The relative path with backslashes turned into '/'; false (and
// `normalized` untouched) when it is empty, absolute, holds a ".", ".." or
// empty component (so it has no separator at either end either), or a
// control character.
inline bool NormalizeRelativePath(std::string_view path, std::string& normalized) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  if (out.empty()) return false;
  size_t start = 0;
  while (start <= out.size()) {
    size_t end = out.find('/', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view component(out.data() + start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  normalized = std::move(out);
  return true;
}

}  // namespace framework
