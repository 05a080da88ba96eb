/*
 * Keeps a record per server in servers_, found by Find, and decides when a server in trouble is
 * tried again and when the session gives up on it. Contacted and Answered move the start of the
 * patience window; Failed puts a server in trouble and Schedule sets each try with delays from
 * kTryDelays. MayStart lets one try run at a time and holds requests back while a server is
 * doubtful; EndTry releases the try. Deadline is patience_from plus patience_, so each answer,
 * first contact or Resumed moves the give-up time later.
 */
#include "engine/server_health.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/host_services.h"

namespace engine {
namespace {

using std::chrono::seconds;

// TryDelay clamps the count: 0 tries give 1 s, 3 give 8 s, 9 or more give 30 s.
constexpr std::array<SteadyClock::duration, 6> kTryDelays = {seconds(1), seconds(2),  seconds(4),
                                                             seconds(8), seconds(15), seconds(30)};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Empty when the part is missing or cannot be read; the text curl allocated is freed after it is
// copied.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string copy = text;
  curl_free(text);
  return copy;
}

// "2 s", "0.5 s": tenths are enough for a log line.
std::string SecondsText(SteadyClock::duration span) {
  // Rounded to the nearest tenth: 1249 ms gives (1249 + 50) / 100 = 12, "1.2 s"; 2000 ms gives "2
  // s"; a negative span gives "0 s".
  const auto tenths =
      std::max<int64_t>(0, (std::chrono::duration_cast<std::chrono::milliseconds>(span).count() + 50) / 100);
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + " s";
}

}  // namespace

std::string ServerOf(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return url;
  std::string server = url;
  // For an https address without a port, CURLU_DEFAULT_PORT fills in 443; an address curl cannot
  // read, or one without scheme or host, is its own server name.
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    const std::string scheme = UrlPart(parsed, CURLUPART_SCHEME, 0);
    const std::string host = UrlPart(parsed, CURLUPART_HOST, 0);
    const std::string port = UrlPart(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme.empty() && !host.empty()) server = Lower(scheme) + "://" + Lower(host) + ":" + port;
  }
  curl_url_cleanup(parsed);
  return server;
}

ServerHealth::ServerHealth(SteadyClock::duration patience) : patience_(patience) {}

size_t ServerHealth::Find(const std::string& url) {
  const std::string name = ServerOf(url);
  for (size_t i = 0; i < servers_.size(); ++i) {
    if (servers_[i].name == name) return i;
  }
  // New servers go at the end, so numbers already handed out stay valid.
  servers_.push_back(Server{});
  servers_.back().name = name;
  return servers_.size() - 1;
}

void ServerHealth::Contacted(size_t index, SteadyClock::time_point now) {
  Server& server = servers_[index];
  // Only the first request starts the window; later ones leave it.
  if (server.contacted) return;
  server.contacted = true;
  server.patience_from = now;
}

void ServerHealth::Answered(size_t index, size_t who, SteadyClock::time_point at, SteadyClock::time_point asked_at) {
  Server& server = servers_[index];
  // Example: transfer 3 got the latest bytes at t=10 and transfer 5 reports bytes at t=8; the
  // latest stays at 10 and 8 becomes the latest by another unless a later one is there.
  if (server.answered && at < server.last_answer) {
    // Older news: the latest bytes and the server's state stand.
    if (server.last_answer_by != who && (!server.answered_by_other || at > server.last_answer_by_other)) {
      server.last_answer_by_other = at;
      server.answered_by_other = true;
    }
    return;
  }
  // Newer bytes for a different receiver turn the previous latest into the latest by another.
  if (server.answered && server.last_answer_by != who) {
    server.last_answer_by_other = server.last_answer;
    server.answered_by_other = true;
  }
  server.answered = true;
  server.last_answer = at;
  server.last_answer_by = who;
  server.contacted = true;
  // The max keeps a later start set by Resumed from being moved back.
  server.patience_from = std::max(server.patience_from, at);
  // A request sent before the trouble began leaves the server in trouble even though bytes came.
  if (!server.trouble || asked_at < server.trouble_from) return;
  LogTrace("server " + server.name + " answers again" +
           (server.tries > 0 ? " after " + std::to_string(server.tries) + " failed tries" : std::string()));
  server.trouble = false;
  server.tries = 0;
  server.trying = kNobody;
}

bool ServerHealth::AnsweredOthersSince(size_t index, size_t who, SteadyClock::time_point since) const {
  const Server& server = servers_[index];
  if (!server.answered) return false;
  // When someone else got the latest bytes they decide; otherwise the latest bytes of others do.
  if (server.last_answer_by != who) return server.last_answer >= since;
  return server.answered_by_other && server.last_answer_by_other >= since;
}

ServerHealth::Verdict ServerHealth::Failed(size_t index, ErrorCode error, const std::string& why, bool was_try,
                                           SteadyClock::time_point now) {
  Server& server = servers_[index];
  server.last_why = why;
  // The first failure starts the trouble and keeps its error and reason for GiveUpReason and
  // FirstError.
  if (!server.trouble) {
    server.trouble = true;
    server.trouble_from = now;
    server.tries = 0;
    server.trying = kNobody;
    server.first_error = error;
    server.first_why = why;
    Schedule(server, now);
    LogTrace("server " + server.name + " does not answer (" + why + "); trying it again in " +
             SecondsText(server.next_try - now) + ", for up to " + SecondsText(patience_) + " after it last answered");
    return Verdict::kWait;
  }
  // Transfers that were running when it went away end one by one: the try
  // alone tells whether it is back.
  if (!was_try) return Verdict::kWait;
  server.trying = kNobody;
  ++server.tries;
  // Only a failed try past the deadline gives up; other failures after it still wait.
  if (now >= Deadline(server)) return Verdict::kGiveUp;
  Schedule(server, now);
  LogTrace("server " + server.name + " still does not answer (" + why + ") after try " + std::to_string(server.tries) +
           "; trying it again in " + SecondsText(server.next_try - now));
  return Verdict::kWait;
}

void ServerHealth::Doubted(size_t index, SteadyClock::time_point at, SteadyClock::time_point judged_at) {
  Server& server = servers_[index];
  // Both bounds only grow, so a new doubt never shortens one under way.
  server.doubt_from = std::max(server.doubt_from, at);
  server.doubt_until = std::max(server.doubt_until, judged_at);
}

bool ServerHealth::MayStart(size_t index, size_t who, SteadyClock::time_point now) {
  Server& server = servers_[index];
  if (!server.trouble) {
    // A server not in trouble takes requests once the doubt is judged, or sooner when bytes came
    // from it since the doubt began.
    const bool answered_since = server.answered && server.last_answer >= server.doubt_from;
    return now >= server.doubt_until || answered_since;
  }
  // In trouble, a request may start only when it is due and no try runs; the caller then becomes
  // the try.
  if (server.trying != kNobody || now < server.next_try) return false;
  server.trying = who;
  return true;
}

bool ServerHealth::EndTry(size_t index, size_t who) {
  Server& server = servers_[index];
  if (server.trying != who) return false;
  server.trying = kNobody;
  return true;
}

std::string ServerHealth::GiveUpReason(size_t index, SteadyClock::time_point now) const {
  const Server& server = servers_[index];
  return "server " + server.name + " did not answer for " + SecondsText(now - server.patience_from) + " (" +
         std::to_string(server.tries) + " tries): first " + server.first_why + "; last " + server.last_why;
}

void ServerHealth::Resumed(SteadyClock::time_point now) {
  for (Server& server : servers_) {
    // Servers never contacted are skipped, so their window still starts at their first request.
    if (server.contacted) server.patience_from = std::max(server.patience_from, now);
  }
}

SteadyClock::duration ServerHealth::TryDelay(int tries) {
  return kTryDelays[static_cast<size_t>(std::clamp<int>(tries, 0, kTryDelays.size() - 1))];
}

void ServerHealth::Schedule(Server& server, SteadyClock::time_point now) {
  // The last try falls on the end of the window; one comes even when the
  // window has passed already (a transfer that hung until its time-out).
  server.next_try = std::min(now + TryDelay(server.tries), std::max(Deadline(server), now));
}

}  // namespace engine
