// POSTs one request through the process's HTTP runner with the given answer
// limit, waits for its completion and prints "<error> <curl code> <body
// bytes> <peak resident KiB>" on standard output.
// Exit codes: 0 completed; 2 usage; 3 refused; 4 no completion within 20 s.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "framework/http/http_util.h"
#include "platform/message_queue.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  namespace http_util = korlan_vexa::http_util;
  bool done = false;
  http_util::http_res result;
  const int32_t id = http_util::post_json(argv[1], "{}", std::stoull(argv[2]), [&](const http_util::http_res& res) {
    result = res;
    done = true;
  });
  if (id <= 0) return 3;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  platform::Message message;
  while (!done && std::chrono::steady_clock::now() < give_up) {
    if (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
      platform::DispatchMessage(message);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (!done) return 4;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%d %d %zu %ld\n", result.error, result.curl_code, result.body.size(), usage.ru_maxrss);
  return 0;
}
