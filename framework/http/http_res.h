#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korlan_vexa::http_util {

// What a completion callable learns about its request. It lives only for the
// call: a callable that needs the body later copies it.
class http_res {
 public:
  std::string body;        // the response, when the request collects it in memory
  int32_t error = 0;       // one of the kHttp... codes below
  bool done = false;       // the worker has finished with the request
  int32_t http_code = 0;   // HTTP status; 0 when the transfer failed
  int32_t request_id = 0;  // the id the submission returned
  int32_t curl_code = 0;   // 0, 28 for a time-out, otherwise the library's code negated
                           // (-63: the answer passed the request's limit)
  uint32_t start_tick = 0;  // TickCount at submission
  uint32_t end_tick = 0;    // TickCount when the worker finished; 0 until then
};

// Values of http_res::error. Any HTTP status is a success of the transfer:
// callers look at http_code for that.
inline constexpr int32_t kHttpOk = 0;
inline constexpr int32_t kHttpTimedOut = 3;
inline constexpr int32_t kHttpTransferFailed = 1024;
// These three are found before the transfer; such a request is refused at
// submission and never reaches its completion callable.
inline constexpr int32_t kHttpNoHandle = 1;
inline constexpr int32_t kHttpFileNotOpened = 4;
inline constexpr int32_t kHttpEmptyArgument = 5;

using http_callback = std::function<void(const http_res&)>;

}  // namespace korlan_vexa::http_util
