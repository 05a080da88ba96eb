#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include <json/value.h>

// The event-report endpoint: it takes each report the downloader posts (a
// JSON object naming its "action") and keeps it whole, in the order the
// reports came, so that tests can read what a run reported. A real endpoint
// would store them; the downloader only logs the answer.
namespace publisher {

// The answer to a report: {"result":{"error_code":0}} for a report, and a
// refusal with error code 1 for a body that is not a JSON object with an
// "action" text. `report` receives the parsed report.
struct ReportAnswer {
  bool accepted = false;
  std::string body;
};
ReportAnswer AnswerReportBody(std::string_view body, Json::Value& report);

class ReportLog {
 public:
  static constexpr size_t kMaxReports = 10000;

  void Add(Json::Value report);
  void Clear();
  // The reports, oldest first, each as it was posted (parsed).
  Json::Value ToJson() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Json::Value> reports_;
};

}  // namespace publisher
