/*
 * Validates a posted event report and builds the reply text, then keeps accepted reports in a
 * bounded, mutex-guarded queue that tests read back oldest first or empty after Clear.
 */
#include "tools/publisher/report_endpoint.h"

#include <utility>

#include "tools/publisher/repository_answer.h"

namespace publisher {

// Only the presence of "action" and its being text are checked, never its value; both replies end
// in a newline, and the refusal reuses the repository service's error shape with code 1.
ReportAnswer AnswerReportBody(std::string_view body, Json::Value& report) {
  if (!ParseStrictJson(body, report) || !report.isObject() || !report.isMember("action") ||
      !report["action"].isString()) {
    return {false, BuildErrorAnswer({1, "the report is not a JSON object with an \"action\" text"}) + "\n"};
  }
  Json::Value answer(Json::objectValue);
  answer["result"]["error_code"] = 0;
  return {true, CompactJson(answer) + "\n"};
}

void ReportLog::Add(Json::Value report) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // At the cap the oldest report goes first, so the log never holds more than kMaxReports: the
  // 10001st report evicts the first.
  if (reports_.size() == kMaxReports) reports_.pop_front();
  reports_.push_back(std::move(report));
}

void ReportLog::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  reports_.clear();
}

Json::Value ReportLog::ToJson() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  Json::Value list(Json::arrayValue);
  // The array is built under the lock, so a caller gets a snapshot that later Add or Clear calls
  // leave unchanged.
  for (const Json::Value& report : reports_) list.append(report);
  return list;
}

}  // namespace publisher
