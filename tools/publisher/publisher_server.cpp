/*
 * Runs the publisher's HTTP or HTTPS server on httplib. Start creates the server, adds the routes
 * and starts the listening thread. Each repository, report, short-link or file request ends in
 * Deliver, which takes a FaultPlan, records the request, then cuts it, redirects it, holds it or
 * answers it. A body is handed to httplib as a content provider that calls SendPiece once per
 * piece. An outage runs on its own thread, which stops the server, holds the port and then listens
 * again. The control routes change the rules, the repository answer and its delays between
 * requests.
 */
#include "tools/publisher/publisher_server.h"

#include <httplib.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "tools/publisher/byte_range.h"
#include "tools/publisher/short_link_endpoint.h"

namespace publisher {
namespace {

// This is the largest piece one SendPiece call writes when no throttle applies; a throttle sets
// its own piece size.
constexpr size_t kPieceBytes = 64 * 1024;
// Enough for many parallel transfers plus a few held (stalled) requests.
constexpr size_t kWorkerThreads = 32;
// httplib refuses request bodies larger than this, because of set_payload_max_length in Start.
constexpr size_t kMaxRequestBody = 1 << 20;
// Stalls, waits and outages look at their conditions this often, so a release or an outage is
// noticed within about this time.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr const char* kHost = "127.0.0.1";

// Route patterns are regular expressions; the lookup's path holds dots.
std::string LiteralPattern(const std::string& path) {
  // Only '.' is escaped; for example, "/a.b" becomes "/a\.b".
  std::string pattern;
  for (char c : path) {
    if (c == '.') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

std::string Header(const httplib::Request& request, const char* name) {
  return request.has_header(name) ? request.get_header_value(name) : std::string();
}

// Status and fault names are filled in later by the caller; a body is kept only for POST requests.
RequestRecord RecordOf(const httplib::Request& request) {
  RequestRecord record;
  record.method = request.method;
  record.path = request.path;
  const size_t query = request.target.find('?');
  if (query != std::string::npos) record.query = request.target.substr(query + 1);
  record.range = Header(request, "Range");
  if (request.method == "POST") record.body = request.body;
  return record;
}

void AnswerJson(httplib::Response& response, int status, const Json::Value& value) {
  response.status = status;
  response.set_content(CompactJson(value) + "\n", "application/json");
}

// Strict mode refuses input that lenient jsoncpp parsing would accept, and any exception thrown by
// the reader counts as a failed parse.
bool ParseStrict(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

int StatusOf(RangeAnswer range_answer) {
  switch (range_answer) {
    case RangeAnswer::kPart:
      return 206;
    case RangeAnswer::kUnsatisfiable:
      return 416;
    case RangeAnswer::kWhole:
      break;
  }
  return 200;
}

void SetRangeHeaders(httplib::Response& response, RangeAnswer range_answer, const ByteRange& range, uint64_t size) {
  response.set_header("Accept-Ranges", "bytes");
  if (range_answer == RangeAnswer::kUnsatisfiable) {
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
  } else if (range_answer == RangeAnswer::kPart) {
    response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                             std::to_string(range.first + range.length - 1) + "/" +
                                             std::to_string(size));
  }
}

// Binds `port` on 127.0.0.1 without listening, so that connections to it are
// refused and nothing else takes it meanwhile; -1 when it cannot.
int HoldPort(int port) {
  const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (held < 0) return -1;
  const int yes = 1;
  // The server's connections still hold the port; they were made with
  // SO_REUSEPORT.
  setsockopt(held, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(held, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // When bind fails, the socket is closed here; when it succeeds, the caller owns the returned
  // descriptor and must close it.
  if (bind(held, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(held);
    return -1;
  }
  return held;
}

// Sends the headers of an answer and drops the connection before its body,
// as a server does that goes away in the middle.
void CutConnection(httplib::Response& response) {
  // A length of 1 makes the headers promise a body, and the provider's false ends the connection
  // before any byte of it.
  response.status = 200;
  response.set_content_provider(1, "application/octet-stream",
                                [](size_t, size_t, httplib::DataSink&) { return false; });
}

}  // namespace

// This runs at parse time, in Start, and for each new rule set posted to /control.
bool FaultsFitSettings(const std::vector<FaultRule>& rules, const ServerSettings& settings, std::string& why) {
  for (const FaultRule& rule : rules) {
    if (rule.kind == FaultKind::kRedirect && settings.redirect_target.empty()) {
      why = "a redirect fault needs a redirect target (--redirect-to)";
      return false;
    }
  }
  return true;
}

// What one answer sends: `length` bytes of `content` from `first`.
struct PublisherServer::Answer {
  // The content is shared, so a file's bytes stay alive for as long as the content provider may
  // still read them.
  std::shared_ptr<const FileContent> content;
  // The start of the answered range in the content; SendPiece's offsets count from here.
  uint64_t first = 0;
  std::optional<uint64_t> cut_after;
  std::optional<uint64_t> drip_ms;
  // SendPiece compares this with the current generation to end a drip once the rules are set
  // again.
  uint64_t generation = 0;  // of the rules the answer's plan was made from
  bool corrupt = false;
  // The throttle is looked up again for each piece from this path, so a throttle set in the middle
  // of a transfer takes effect.
  std::string path;
  bool is_file = false;
};

PublisherServer::PublisherServer(DemoGame game, ServerSettings settings)
    : game_(std::move(game)),
      settings_(std::move(settings)),
      repository_delays_(settings_.repository_delays_ms.begin(), settings_.repository_delays_ms.end()) {
  faults_.Set(settings_.faults);
}

PublisherServer::~PublisherServer() { Stop(); }

// Start must run before requests arrive and before Stop. The order below matters: the port is only
// known after Listen, and both the base URL and the repository answer are built from it.
bool PublisherServer::Start(std::string& why) {
  if (!FaultsFitSettings(settings_.faults, settings_, why)) return false;
  // The option parser requires the certificate and the key together, so either one being set means
  // TLS.
  const bool tls = !settings_.tls_certificate.empty() || !settings_.tls_key.empty();
  if (tls) {
    auto server = std::make_unique<httplib::SSLServer>(settings_.tls_certificate.c_str(), settings_.tls_key.c_str());
    if (!server->is_valid()) {
      why = "cannot use the certificate " + settings_.tls_certificate + " with the key " + settings_.tls_key;
      return false;
    }
    server_ = std::move(server);
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // Held requests, whether stalled, delayed or dripping, each keep a worker busy until they end.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server_->set_payload_max_length(kMaxRequestBody);
  // Clients fetching many files reuse their connections, as they would with
  // a real file server; the short idle time lets a stop finish soon.
  server_->set_keep_alive_max_count(1000);
  server_->set_keep_alive_timeout(2);
  // Headers and a small body go out as separate writes: with Nagle and the
  // client's delayed acknowledgement each small file would wait 40 ms.
  server_->set_tcp_nodelay(true);
  AddRoutes();
  port_ = settings_.port;
  if (!Listen(why)) return false;
  base_url_ = std::string(tls ? "https://" : "http://") + kHost + ":" + std::to_string(port_);
  game_answer_ = BuildRepositoryAnswer(game_, settings_.identity, base_url_);
  return true;
}

bool PublisherServer::Listen(std::string& why) {
  // A port of 0 lets httplib pick a free one; both branches give -1 when binding fails.
  const int port = port_ == 0 ? server_->bind_to_any_port(kHost) : (server_->bind_to_port(kHost, port_) ? port_ : -1);
  if (port <= 0) {
    why = "cannot listen on " + std::string(kHost) + ":" + std::to_string(port_);
    return false;
  }
  if (port_ == 0) port_ = port;  // after an outage it is the same, and others read it
  // listen_after_bind blocks this thread until server_->stop().
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the server runs would be lost (httplib ignores it) and
  // the join would wait for ever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Stop may run twice, once from main and once from the destructor. The outage thread is joined
// first because RunOutage itself joins and replaces thread_; joining it from two threads at once
// would clash.
void PublisherServer::Stop() {
  stopping_ = true;
  {
    // An outage that begins from now on sees the stop and starts nothing.
    const std::lock_guard<std::mutex> lock(outage_mutex_);
  }
  // An outage in progress sees stopping_ within one poll interval and does not listen again.
  if (outage_thread_.joinable()) outage_thread_.join();
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

// Only one outage runs at a time: a plan that asks for an outage while away_ is set, or while
// stopping, changes nothing. A value of 0 ms means the outage lasts until the publisher stops.
void PublisherServer::BeginOutage(uint64_t ms) {
  const std::lock_guard<std::mutex> lock(outage_mutex_);
  if (stopping_ || away_) return;
  away_ = true;
  // The last outage's thread has made the publisher listen again: it is
  // ending, if not gone.
  if (outage_thread_.joinable()) outage_thread_.join();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  outage_thread_ = std::thread([this, until, ms] { RunOutage(until, ms == 0); });
}

// away_ is cleared only after the server listens again, or after a stop has begun. Until then, a
// second outage cannot start.
void PublisherServer::RunOutage(std::chrono::steady_clock::time_point until, bool for_good) {
  server_->stop();
  // Waits for the workers too: those on idle kept-alive connections for up
  // to the keep-alive time.
  if (thread_.joinable()) thread_.join();
  // When the port cannot be held, the outage still runs, but nothing is bound on the port during
  // it.
  const int held = HoldPort(port_);
  while (!stopping_ && (for_good || std::chrono::steady_clock::now() < until)) {
    std::this_thread::sleep_for(kPollInterval);
  }
  if (held >= 0) close(held);
  std::string why;
  // A failure to listen again is only logged; the publisher then stays without a listening server.
  if (!stopping_ && !Listen(why)) std::fprintf(stderr, "orbweld-publisher: after the outage: %s\n", why.c_str());
  away_ = false;
}

// The catch-all ".*" routes are added last, so the specific routes above are tried first. The
// /control, /requests and /reports routes never pass through Deliver, so faults never touch them
// and they are not recorded.
void PublisherServer::AddRoutes() {
  server_->Post(settings_.repository_path, [this](const httplib::Request& request, httplib::Response& response) {
    AnswerRepository(request, response);
  });
  server_->Post(settings_.report_path, [this](const httplib::Request& request, httplib::Response& response) {
    AnswerReport(request, response);
  });
  server_->Post(LiteralPattern(kShortLinkPath), [this](const httplib::Request& request, httplib::Response& response) {
    AnswerShortLink(request, response);
  });
  server_->Get("/files/.*",
               [this](const httplib::Request& request, httplib::Response& response) { AnswerFile(request, response); });
  server_->Post("/control", [this](const httplib::Request& request, httplib::Response& response) {
    AnswerControl(request, response);
  });
  server_->Get("/control", [this](const httplib::Request&, httplib::Response& response) { ShowControl(response); });
  server_->Get("/requests", [this](const httplib::Request&, httplib::Response& response) {
    AnswerJson(response, 200, requests_.ToJson());
  });
  server_->Get("/reports", [this](const httplib::Request&, httplib::Response& response) {
    AnswerJson(response, 200, reports_.ToJson());
  });
  auto unknown = [this](const httplib::Request& request, httplib::Response& response) {
    AnswerUnknown(request, response);
  };
  server_->Get(".*", unknown);
  server_->Post(".*", unknown);
  server_->Put(".*", unknown);
  server_->Delete(".*", unknown);
}

// An override that is an empty text counts as no override. A refused request still gets its error
// body through Deliver, and it still uses up one repository delay.
void PublisherServer::AnswerRepository(const httplib::Request& request, httplib::Response& response) {
  std::string body;
  {
    const std::lock_guard<std::mutex> lock(answer_mutex_);
    if (answer_override_) body = *answer_override_;
  }
  if (body.empty()) {
    const RequestRefusal refusal = CheckRepositoryRequest(request.body, settings_.identity);
    // A nonzero error code picks the error answer.
    body = refusal.error_code != 0 ? BuildErrorAnswer(refusal) : game_answer_;
  }
  // With is_file false, "*" rules do not apply to this answer; only rules that name its exact path
  // do.
  Deliver(request, response, std::make_shared<MemoryContent>(std::move(body)), "application/json", false,
          RecordOf(request), TakeRepositoryDelay());
}

// Example: with delays {500, 0, 200}, the first request waits 500 ms, the second does not wait,
// the third waits 200 ms, and later ones do not wait.
uint64_t PublisherServer::TakeRepositoryDelay() {
  const std::lock_guard<std::mutex> lock(answer_mutex_);
  if (repository_delays_.empty()) return 0;
  const uint64_t delay = repository_delays_.front();
  repository_delays_.pop_front();
  return delay;
}

void PublisherServer::AnswerReport(const httplib::Request& request, httplib::Response& response) {
  Json::Value report;
  ReportAnswer answer = AnswerReportBody(request.body, report);
  // A body that fails the report check gets a 400 answer with no faults applied.
  if (!answer.accepted) return Refuse(request, response, answer.body);
  Deliver(request, response, std::make_shared<MemoryContent>(std::move(answer.body)), "application/json", false,
          RecordOf(request));
  // A report answered otherwise (a fault) counts as not taken.
  if (response.status == 200) reports_.Add(std::move(report));
}

void PublisherServer::AnswerShortLink(const httplib::Request& request, httplib::Response& response) {
  ShortLinkAnswer answer = AnswerShortLinkBody(request.body, settings_.long_code);
  if (!answer.accepted) return Refuse(request, response, answer.body);
  Deliver(request, response, std::make_shared<MemoryContent>(std::move(answer.body)), "application/json", false,
          RecordOf(request));
}

// Requests refused here are recorded with status 400, and no fault rule is consulted for them.
void PublisherServer::Refuse(const httplib::Request& request, httplib::Response& response, const std::string& body) {
  RequestRecord record = RecordOf(request);
  record.status = 400;
  requests_.Add(std::move(record));
  response.status = 400;
  response.set_content(body, "application/json");
}

// An unknown file path gets the same 404 answer as an unknown route; a known one serves the file's
// stored content.
void PublisherServer::AnswerFile(const httplib::Request& request, httplib::Response& response) {
  const GameFile* file = game_.FindByUrlPath(request.path);
  if (file == nullptr) return AnswerUnknown(request, response);
  Deliver(request, response, file->stored, "application/octet-stream", true, RecordOf(request));
}

void PublisherServer::AnswerUnknown(const httplib::Request& request, httplib::Response& response) {
  RequestRecord record = RecordOf(request);
  record.status = 404;
  requests_.Add(std::move(record));
  response.status = 404;
  response.set_content("not found\n", "text/plain");
}

// Every member present is checked before anything changes, so a bad request leaves the state as it
// was. Members that are absent leave their part of the state alone, and unknown members are
// ignored. Example: {"faults":[],"repository_answer":null} removes every rule, releases stalls and
// drips, and drops the override.
void PublisherServer::AnswerControl(const httplib::Request& request, httplib::Response& response) {
  Json::Value parsed;
  if (!ParseStrict(request.body, parsed) || !parsed.isObject()) {
    return AnswerJson(response, 400, Json::Value("the control body is not a JSON object"));
  }
  // Read through a const reference: a missing member must not be added.
  const Json::Value& control = parsed;
  const Json::Value& faults = control["faults"];
  std::vector<FaultRule> rules;
  if (control.isMember("faults")) {
    if (!faults.isArray()) return AnswerJson(response, 400, Json::Value("\"faults\" is not an array"));
    for (const Json::Value& json : faults) {
      FaultRule rule;
      std::string why;
      if (!ParseFaultJson(json, rule, why)) return AnswerJson(response, 400, Json::Value(why));
      rules.push_back(std::move(rule));
    }
    std::string why;
    if (!FaultsFitSettings(rules, settings_, why)) return AnswerJson(response, 400, Json::Value(why));
  }
  const Json::Value& answer = control["repository_answer"];
  if (control.isMember("repository_answer") && !answer.isString() && !answer.isNull()) {
    return AnswerJson(response, 400, Json::Value("\"repository_answer\" is neither a text nor null"));
  }
  std::deque<uint64_t> delays;
  if (control.isMember("repository_delays")) {
    const Json::Value& list = control["repository_delays"];
    if (!list.isArray()) return AnswerJson(response, 400, Json::Value("\"repository_delays\" is not an array"));
    for (const Json::Value& delay : list) {
      if (!delay.isUInt64()) {
        return AnswerJson(response, 400, Json::Value("a repository delay is a number of milliseconds"));
      }
      delays.push_back(delay.asUInt64());
    }
  }
  // Everything was read; only now does anything change.
  if (control.isMember("faults")) faults_.Set(std::move(rules));
  if (control.isMember("repository_answer")) {
    const std::lock_guard<std::mutex> lock(answer_mutex_);
    answer_override_ = answer.isString() ? std::optional<std::string>(answer.asString()) : std::nullopt;
  }
  if (control.isMember("repository_delays")) {
    const std::lock_guard<std::mutex> lock(answer_mutex_);
    repository_delays_ = std::move(delays);
  }
  // Requests and reports are cleared only when the value is the boolean true.
  if (control["clear_requests"].isBool() && control["clear_requests"].asBool()) {
    requests_.Clear();
    reports_.Clear();
  }
  ShowControl(response);
}

// The delays shown are the ones not yet used up.
void PublisherServer::ShowControl(httplib::Response& response) const {
  Json::Value state(Json::objectValue);
  state["faults"] = faults_.ToJson();
  {
    const std::lock_guard<std::mutex> lock(answer_mutex_);
    state["repository_answer_replaced"] = answer_override_.has_value();
    Json::Value delays(Json::arrayValue);
    for (const uint64_t delay : repository_delays_) delays.append(Json::UInt64{delay});
    state["repository_delays"] = delays;
  }
  AnswerJson(response, 200, state);
}

// The order below matters. The plan is taken, an outage may start, and a request while away is
// cut. A redirect comes next. Then the record is written, stalls and delays are held, and only
// after that is a status fault, a range or a body answered.
void PublisherServer::Deliver(const httplib::Request& request, httplib::Response& response,
                              std::shared_ptr<const FileContent> content, const char* content_type, bool is_file,
                              RequestRecord record, uint64_t delay_ms) {
  // httplib 0.11 would cut the body to the range itself, wrongly past the end
  // and on error answers too; ranges are answered here alone.
  const_cast<httplib::Request&>(request).ranges.clear();
  // Every rule that matches this request uses up one of its count here, even if the request is cut
  // later on.
  const FaultPlan plan = faults_.Plan(request.path, is_file);
  if (plan.outage_ms) BeginOutage(*plan.outage_ms);
  if (Away()) {
    record.faults = plan.outage_ms ? "outage" : "away";
    requests_.Add(std::move(record));
    return CutConnection(response);
  }
  if (plan.redirect_status) {
    record.status = *plan.redirect_status;
    record.faults = plan.Names();
    requests_.Add(std::move(record));
    response.status = *plan.redirect_status;
    response.set_header("Location", settings_.redirect_target + request.target);
    response.set_content("redirected\n", "text/plain");
    return;
  }
  const uint64_t size = content->Size();
  ByteRange range{0, size};
  // A status fault ignores the Range header, and the recorded status is the fault's own.
  const RangeAnswer range_answer = plan.status ? RangeAnswer::kWhole : ResolveRange(record.range, size, range);
  record.status = plan.status ? *plan.status : StatusOf(range_answer);
  record.faults = plan.Names();
  if (delay_ms > 0) record.faults += record.faults.empty() ? "delay" : ",delay";
  // The record is added before any wait, so /requests already lists a request while it is held.
  requests_.Add(record);

  // A stall or a delay that ends because the publisher went away answers 503.
  if (plan.stall_ms && !HoldStall(plan)) {
    response.status = 503;
    return;
  }
  if (delay_ms > 0 && !WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms))) {
    response.status = 503;
    return;
  }
  response.status = record.status;
  if (plan.status) {
    response.set_content("status " + std::to_string(*plan.status) + "\n", "text/plain");
    return;
  }
  SetRangeHeaders(response, range_answer, range, size);
  if (range_answer == RangeAnswer::kUnsatisfiable) return;
  // An empty range, such as a whole empty file, gets an empty body instead of a content provider.
  if (range.length == 0) {
    response.set_content("", content_type);
    return;
  }
  auto answer = std::make_shared<Answer>();
  answer->content = std::move(content);
  answer->first = range.first;
  answer->cut_after = plan.cut_after;
  answer->drip_ms = plan.drip_ms;
  answer->generation = plan.generation;
  answer->corrupt = plan.corrupt;
  answer->path = request.path;
  answer->is_file = is_file;
  // httplib's offsets into the provider count from the start of the range, not from the start of
  // the content.
  response.set_content_provider(range.length, content_type,
                                [this, answer](size_t offset, size_t length, httplib::DataSink& sink) {
                                  return SendPiece(*answer, offset, length, sink);
                                });
}

// One piece per call; httplib calls again until the length is sent. False
// drops the connection.
bool PublisherServer::SendPiece(const Answer& answer, size_t offset, size_t length, httplib::DataSink& sink) const {
  // Each piece checks again whether the publisher is away, so an outage cuts transfers already
  // under way.
  if (Away()) return false;
  const std::shared_ptr<Throttle> throttle = faults_.ThrottleFor(answer.path, answer.is_file);
  size_t piece = std::min(length, throttle ? throttle->PieceBytes() : kPieceBytes);
  // Rules set anew release a drip, as they release a stall.
  if (answer.drip_ms && faults_.generation() == answer.generation) {
    piece = 1;
    if (!WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(*answer.drip_ms))) return false;
  }
  bool cut_here = false;
  // Example: with cut_after 100 and no drip, the first call shrinks its piece to 100 bytes, writes
  // them and returns false. With cut_after 0, no body byte is sent at all.
  if (answer.cut_after) {
    if (offset >= *answer.cut_after) return false;
    if (offset + piece >= *answer.cut_after) {
      piece = *answer.cut_after - offset;
      cut_here = true;
    }
  }
  // Reserve gives the time at which the throttle allows this piece; leaving the wait early because
  // of an outage drops the connection.
  if (throttle && !WaitUntil(throttle->Reserve(piece))) return false;
  std::string bytes(piece, '\0');
  answer.content->Read(answer.first + offset, piece, bytes.data());
  if (answer.corrupt) {
    for (char& c : bytes) c = static_cast<char>(~c);
  }
  return sink.write(bytes.data(), bytes.size()) && !cut_here;
}

bool PublisherServer::HoldStall(const FaultPlan& plan) const {
  const auto start = std::chrono::steady_clock::now();
  // A stall ends when its time has passed, when the rules are set again, or when the publisher
  // goes away. Only the last case returns false. A stall of 0 ms waits for one of the other two.
  while (!Away() && faults_.generation() == plan.generation) {
    if (*plan.stall_ms > 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(*plan.stall_ms)) {
      return true;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return !Away();
}

bool PublisherServer::WaitUntil(std::chrono::steady_clock::time_point when) const {
  while (!Away()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= when) return true;
    // Each sleep is at most one poll interval, so an outage is noticed soon even during a long
    // wait.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(when - now, kPollInterval));
  }
  return false;
}

}  // namespace publisher
