// Writes the program's own start-with-the-session value from wherever the
// probe was copied to (the value names the running executable) and prints
// what it wrote: written=1|0 and exe=<its path>. The stores and the
// autostart folder are the ones the environment names.
#include <cstdio>

#include "app/run_at_startup.h"

int main() {
  std::printf("written=%d\n", app::SetRunAtStartup(false) ? 1 : 0);
  std::printf("exe=%s\n", app::GetExePath().c_str());
  return 0;
}
