// Submits one request through the process's HTTP runner and ends while the
// transfer may still be running, so the runner's exit step has work to stop.
// Exit codes: 0 clean; 2 usage; 3 the first request did not get id 1.

#include <chrono>
#include <string>
#include <thread>

#include "framework/http/http_util.h"


int main(int argc, char** argv) {
  if (argc != 2) return 2;
  namespace http_util = korlan_vexa::http_util;
  int32_t id = http_util::post_json(argv[1], "{}", 4096, [](const http_util::http_res&) {});
  if (id != 1) return 3;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return 0;
}
