// Prints the parent's executable name and the promote id it gives with the
// expression in argv[1].
#include <cstdio>

#include "app/services/promote_id.h"
#include "platform/parent_process.h"

int main(int argc, char** argv) {
  const std::string name = platform::ParentProcessName();
  std::printf("parent=%s\n", name.c_str());
  std::printf("promote_id=%s\n", app::PromoteIdFromName(name, argc > 1 ? argv[1] : "").c_str());
  return 0;
}
