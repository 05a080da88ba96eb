/*
 * Keeps the latest service requests in a mutex-guarded queue and renders them as a JSON array for
 * tests, trimming each body and evicting the oldest records so memory stays bounded on long runs.
 */
#include "tools/publisher/request_log.h"

#include <utility>

namespace publisher {

void RequestLog::Add(RequestRecord record) {
  // Trimming happens before the lock is taken, so a long body costs no time under it; only the
  // first kMaxBodyBytes bytes are kept.
  if (record.body.size() > kMaxBodyBytes) record.body.resize(kMaxBodyBytes);
  const std::lock_guard<std::mutex> lock(mutex_);
  // At kMaxRecords the oldest record is dropped, so the 20001st request evicts the first.
  if (records_.size() == kMaxRecords) records_.pop_front();
  records_.push_back(std::move(record));
}

void RequestLog::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

Json::Value RequestLog::ToJson() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  Json::Value list(Json::arrayValue);
  for (const RequestRecord& record : records_) {
    Json::Value entry(Json::objectValue);
    entry["method"] = record.method;
    entry["path"] = record.path;
    entry["query"] = record.query;
    entry["range"] = record.range;
    entry["body"] = record.body;
    entry["status"] = record.status;
    entry["faults"] = record.faults;
    list.append(entry);
  }
  return list;
}

}  // namespace publisher
