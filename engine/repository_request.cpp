/*
 * Builds the JSON body of the repository request, reads "need_launcher" from the session options,
 * and POSTs the body to the repository address, trying again after transient failures.
 * RequestRepository checks the address, then loops: each PostOnce runs one POST through a curl
 * multi handle and collects the answer in a fresh Exchange that caps its size and feeds its
 * TransferPace. Outcomes go to the TransferJudge, which decides whether and when a failure is
 * tried again, and WaitUnlessStopped sleeps until then. The session's stop flag is looked at
 * between steps, so a stop ends the request without a result.
 */
#include "engine/repository_request.h"

#include <curl/curl.h>
#include <json/json.h>

#include <memory>
#include <thread>

#include "engine/file_list.h"
#include "engine/host_services.h"
#include "engine/repository_answer_limit.h"
#include "engine/transfer_pace.h"

namespace engine {
namespace {

// State shared by PostOnce and CollectBody for one attempt; a new one per attempt keeps a failed
// attempt's bytes out of the next.
struct Exchange {
  std::string body;
  bool too_large = false;
  TransferPace pace;
};

// Returning 0 instead of the byte count makes curl end the transfer with a write error; too_large
// lets the caller tell this from other failures. With 64 MiB already collected, one more byte is
// refused.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  if (exchange->body.size() + bytes > kMaxRepositoryAnswerBytes) {
    exchange->too_large = true;
    return 0;
  }
  exchange->body.append(data, bytes);
  exchange->pace.Received(bytes, SteadyClock::now());
  return bytes;
}

struct Attempt {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string reason;
  std::string refused_redirect;
  bool stopped = false;
};

// One POST, driven through a multi handle so that a stop is seen at once.
Attempt PostOnce(const std::string& address, const std::string& body, const NetworkSettings& network,
                 const SessionControl& control, Exchange& exchange) {
  Attempt attempt;
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  // If any of the three cannot be made, the attempt reports out of memory without sending
  // anything; the cleanup below skips null handles.
  if (easy == nullptr || multi == nullptr || headers == nullptr) {
    attempt.code = CURLE_OUT_OF_MEMORY;
  } else {
    ApplyNetworkOptions(easy, network, address, error_buffer);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_multi_add_handle(multi, easy);
    // The pace starts when the transfer is added, so its low-speed window counts from the start of
    // the request.
    exchange.pace = TransferPace(network.low_speed_window, SteadyClock::now());
    int running = 1;
    // The stop flag is stored in attempt.stopped each round, so the caller learns whether the loop
    // ended by a stop.
    while (running > 0 && !(attempt.stopped = control.stop.load())) {
      curl_multi_perform(multi, &running);
      exchange.pace.Advance(SteadyClock::now(), false, TransferPace::kFloorBytesPerSecond);
      if (running > 0 && exchange.pace.TooSlow()) break;
      // The poll waits at most kControlInterval, so the stop flag and the pace are looked at at
      // least that often.
      if (running > 0) curl_multi_poll(multi, nullptr, 0, static_cast<int>(kControlInterval.count()), nullptr);
    }
    int left = 0;
    // Only a finished transfer sets a result code; after a stop or a break for slowness the code
    // stays CURLE_OK unless set below.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) attempt.code = message->data.result;
    }
    // A transfer cut off for slowness has no result of its own, so it is given a time-out code
    // rather than passing as CURLE_OK.
    if (running > 0 && exchange.pace.TooSlow()) attempt.code = CURLE_OPERATION_TIMEDOUT;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &attempt.status);
    attempt.refused_redirect = RefusedRedirect(easy, attempt.code);
    curl_multi_remove_handle(multi, easy);
  }
  attempt.reason =
      exchange.pace.TooSlow() ? exchange.pace.TooSlowReason() : FailureReason(network, attempt.code, error_buffer);
  curl_slist_free_all(headers);
  if (easy != nullptr) curl_easy_cleanup(easy);
  if (multi != nullptr) curl_multi_cleanup(multi);
  return attempt;
}

// Waits until `until`, looking at the stop flag; false when stopped.
bool WaitUnlessStopped(SteadyClock::time_point until, const SessionControl& control) {
  // Sleeps in steps of at most kControlInterval so a stop is seen within one interval; the last
  // check catches a stop during the final sleep.
  while (SteadyClock::now() < until) {
    if (control.stop.load()) return false;
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(kControlInterval, until - SteadyClock::now()));
  }
  return !control.stop.load();
}

}  // namespace

std::string RepositoryRequestBody(int32_t game_id, int32_t branch_id, int32_t need_launcher) {
  Json::Value body(Json::objectValue);
  // A negative game_id is sent as 0, since it is written as an unsigned number: -5 becomes 0.
  body["game_id"] = Json::UInt64(game_id < 0 ? 0 : game_id);
  body["branch_id"] = branch_id;
  body["target_branch_id"] = branch_id;
  body["vexa_id"] = Json::UInt64(0);
  body["zone_id"] = 0;
  body["loomi_uin"] = 0;
  body["need_launcher"] = need_launcher;
  body["region_id"] = 0;
  body["client_package_version_id"] = "";
  body["target_package_version_id"] = "";
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  // Empty indentation gives one compact line; the line feed is part of the body sent.
  return Json::writeString(writer, body) + "\n";
}

// {"need_launcher":0} gives 0; {"need_launcher":"0"}, an array or text that does not parse gives
// 1.
int32_t NeedLauncherOption(const std::string& session_options) {
  try {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value options;
    std::string errors;
    const char* begin = session_options.data();
    if (reader->parse(begin, begin + session_options.size(), &options, &errors) && options.isObject() &&
        options["need_launcher"].isInt()) {
      return options["need_launcher"].asInt();
    }
  } catch (const std::exception&) {
    // Options that cannot be read say nothing.
  }
  return 1;
}

RepositoryAnswer RequestRepository(const std::string& address, const std::string& body, const NetworkSettings& network,
                                   const SessionControl& control, TransferJudge& judge) {
  RepositoryAnswer answer;
  if (address.empty()) {
    answer.error = kErrorNoRepositoryAddress;
    answer.why = "no repository address";
    return answer;
  }
  if (!IsFetchableAddress(address)) {
    answer.error = kErrorAddressRefused;
    answer.why = "repository address is not http or https";
    return answer;
  }
  const size_t server = judge.Server(address);
  while (true) {
    const SteadyClock::time_point asked_at = SteadyClock::now();
    // The time is taken before each attempt and passed to RepositoryAnswered on success, alongside
    // the time of the answer.
    judge.RepositoryAsked(server, asked_at);
    Exchange exchange;
    const Attempt result = PostOnce(address, body, network, control, exchange);
    if (result.stopped) {
      answer.stopped = true;
      return answer;
    }
    const SteadyClock::time_point now = SteadyClock::now();
    if (result.code == CURLE_OK) {
      judge.RepositoryAnswered(server, now, asked_at);
      // An earlier attempt's failure is over.
      answer.error = kErrorNone;
      answer.why.clear();
      answer.body = std::move(exchange.body);
      return answer;
    }
    // A refused redirect ends the request at once; it is not tried again.
    if (!result.refused_redirect.empty()) {
      answer.error = kErrorRedirectRefused;
      answer.why = "redirect from " + address + " to " + result.refused_redirect + " refused";
      return answer;
    }
    answer.error = kErrorRepositoryRequest;
    answer.why = exchange.too_large ? std::string("repository answer too large")
                                    : result.reason + " (HTTP status " + std::to_string(result.status) + ")";
    // An answer too large, or a failure IsTransientFailure does not count as transient, is
    // returned without asking the judge.
    if (exchange.too_large || !IsTransientFailure(result.code, result.status)) return answer;
    // The judge either ends the request with its own error and reason, or gives a time to try
    // again, waited for below before the loop repeats.
    TransferJudge::Answer next = judge.RepositoryFailed(server, {answer.error, answer.why}, now);
    if (next.kind == TransferJudge::Answer::Kind::kFail) {
      answer.error = next.error;
      answer.why = std::move(next.why);
      return answer;
    }
    if (!WaitUnlessStopped(next.at, control)) {
      answer.stopped = true;
      return answer;
    }
  }
}

}  // namespace engine
