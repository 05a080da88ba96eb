// The registry editor of our registry store: imports a registry file into
// the per-user store, the way the downloader registers the launcher's URL
// protocol. Usage: orbweld-reg-import [/s] <file.reg>; "/s" (import without
// asking) is the only way it works, since it never asks. Exits 0 after a
// complete import, 1 when the file is refused or the store cannot be written
// (nothing is imported from a refused file), 2 for a wrong command line.
#include <cstring>
#include <iostream>
#include <string>

#include "platform/registry_file.h"

int main(int argc, char** argv) {
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "/s") == 0) ++first;
  if (argc - first != 1) {
    std::cerr << "usage: orbweld-reg-import [/s] <file.reg>\n";
    return 2;
  }
  std::string why;
  if (!platform::ImportRegistryFile(argv[first], &why)) {
    std::cerr << "orbweld-reg-import: " << argv[first] << ": " << why << "\n";
    return 1;
  }
  return 0;
}
