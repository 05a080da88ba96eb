// Opens a configuration store the way the program does, as if the executable
// lived at argv[1], and sets "Quilldrop\\Probe" to argv[3] in the file named
// argv[2]. Exits with 0 when the value was saved.
#include "framework/config/config_store.h"
#include "platform/executable_path.h"

using namespace framework;

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  platform::SetExecutablePathForTesting(argv[1]);
  framework::CConfig store(argv[2]);
  return store.SetValue("Quilldrop\\Probe", argv[3]) ? 0 : 1;
}
