#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/publisher/demo_game.h"
#include "tools/publisher/fault_rules.h"
#include "tools/publisher/report_endpoint.h"
#include "tools/publisher/repository_answer.h"
#include "tools/publisher/request_log.h"

namespace httplib {
class DataSink;
class Server;
struct Request;
struct Response;
}  // namespace httplib

// The publisher's services on 127.0.0.1, for tests, benchmarks and the demo:
//   POST <repository path>  the repository information (request body as the
//                           downloader sends it)
//   POST <report path>      an event report, kept whole for GET /reports
//   POST <short-link path>  the short-link lookup: {"code": <long code>}
//   GET  /files/game/<path>, /files/launcher/<path>
//                           a file, whole (200) or one range (206)
//   POST /control           {"faults": [rule, ...]} replaces the fault rules,
//                           {"clear_requests": true} forgets the requests
//                           and the reports,
//                           {"repository_answer": "text"} serves that text as
//                           the answer (null: the game's own answer again),
//                           {"repository_delays": [ms, ...]} delays the
//                           answers to the next repository requests;
//                           answers with the rules as GET /control does
//   GET  /control           {"faults": [...with "used"], "repository_answer_replaced": bool,
//                           "repository_delays": [the delays not yet taken]}
//   GET  /requests          the service requests received, oldest first
//   GET  /reports           the event reports accepted, oldest first
// Control and request listing are not recorded and never faulted.
namespace publisher {

struct ServerSettings {
  RepositoryIdentity identity;
  std::string repository_path = "/repository";
  std::string report_path = "/report";
  // What the short-link lookup answers for every short code.
  std::string long_code = "orbweld-demo-long-code";
  int port = 0;  // 0: any free port
  // Both set: the services speak https with this certificate.
  std::string tls_certificate;
  std::string tls_key;
  std::vector<FaultRule> faults;
  // The answers to the repository requests wait these many milliseconds, one
  // delay per request in the order the requests come; later requests are
  // answered at once. A client that asks the repository before another (a
  // program before the engine it drives) can so be answered late while the
  // other is answered at once.
  std::vector<uint64_t> repository_delays_ms;
  // Where redirect faults send a request (its path and query follow), such
  // as "http://127.0.0.1:8080"; redirect faults need it.
  std::string redirect_target;
};

// False with `why` when a rule needs a setting that `settings` lacks.
bool FaultsFitSettings(const std::vector<FaultRule>& rules, const ServerSettings& settings, std::string& why);

class PublisherServer {
 public:
  PublisherServer(DemoGame game, ServerSettings settings);
  ~PublisherServer();
  PublisherServer(const PublisherServer&) = delete;
  PublisherServer& operator=(const PublisherServer&) = delete;

  // Binds 127.0.0.1 and serves on a thread of its own; false with `why`.
  bool Start(std::string& why);
  // Ends held and throttled answers, stops serving and waits for the workers
  // (an outage too).
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https), no final '/'.
  const std::string& base_url() const { return base_url_; }

 private:
  struct Answer;

  void AddRoutes();
  void AnswerRepository(const httplib::Request& request, httplib::Response& response);
  void AnswerReport(const httplib::Request& request, httplib::Response& response);
  void AnswerShortLink(const httplib::Request& request, httplib::Response& response);
  void Refuse(const httplib::Request& request, httplib::Response& response, const std::string& body);
  void AnswerFile(const httplib::Request& request, httplib::Response& response);
  void AnswerControl(const httplib::Request& request, httplib::Response& response);
  void ShowControl(httplib::Response& response) const;
  void AnswerUnknown(const httplib::Request& request, httplib::Response& response);

  // Answers with `content` (or the plan's status), honouring a range and the
  // plan's faults, and records the request; the answer waits `delay_ms`
  // after the record.
  void Deliver(const httplib::Request& request, httplib::Response& response, std::shared_ptr<const FileContent> content,
               const char* content_type, bool is_file, RequestRecord record, uint64_t delay_ms = 0);
  // The delay of the repository request that comes now (0: none left).
  uint64_t TakeRepositoryDelay();
  bool SendPiece(const Answer& answer, size_t offset, size_t length, httplib::DataSink& sink) const;
  // False when the publisher stops first.
  bool HoldStall(const FaultPlan& plan) const;
  bool WaitUntil(std::chrono::steady_clock::time_point when) const;
  // An outage fault: stops listening on a thread of its own, then listens
  // again after `ms` (0: never).
  void BeginOutage(uint64_t ms);
  void RunOutage(std::chrono::steady_clock::time_point until, bool for_good);
  bool Listen(std::string& why);
  // Answers under way and requests taken meanwhile end by a cut connection.
  bool Away() const { return stopping_ || away_; }

  DemoGame game_;
  ServerSettings settings_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> away_{false};
  std::mutex outage_mutex_;  // guards starting the outage thread against Stop
  std::thread outage_thread_;
  int port_ = 0;
  std::string base_url_;
  std::string game_answer_;
  mutable std::mutex answer_mutex_;
  std::optional<std::string> answer_override_;
  std::deque<uint64_t> repository_delays_;  // under answer_mutex_
  FaultRules faults_;
  RequestLog requests_;
  ReportLog reports_;
};

}  // namespace publisher
