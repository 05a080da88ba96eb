#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include <json/value.h>

// The service requests the publisher has received, for tests to look at.
// Only the latest kMaxRecords are kept, so a long benchmark run stays small.
namespace publisher {

struct RequestRecord {
  std::string method;
  std::string path;
  std::string query;   // what followed '?' in the request's target, "" when none
  std::string range;   // the Range header, "" when none
  std::string body;    // the start of a POST body
  int status = 0;      // the status the publisher chose
  std::string faults;  // the faults applied ("stall,cut"), "" when none
};

class RequestLog {
 public:
  static constexpr size_t kMaxRecords = 20000;
  static constexpr size_t kMaxBodyBytes = 4096;

  void Add(RequestRecord record);
  void Clear();
  // [{"method":..., "path":..., "query":..., "range":..., "status":..., "faults":..., "body":...}, ...]
  Json::Value ToJson() const;

 private:
  mutable std::mutex mutex_;
  std::deque<RequestRecord> records_;
};

}  // namespace publisher
