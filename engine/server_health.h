#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine_error_codes.h"
#include "engine/session_control.h"

// What a session knows about each server it fetches from (a server is the
// scheme, host and port of an address). A server that cannot be reached while
// nothing else it serves gets through is in trouble: the session starts no
// transfer to it but one try at a time, with growing delays, until it answers
// again or the patience window (counted from the last byte it sent, from the
// first request to it, or from a resume, whichever is latest) has passed.
// A failure that nothing explains yet (no bytes came, and none from the
// server since) makes it doubtful until the failure is judged: no other
// request to it starts meanwhile, so that a server that has gone away fails
// only the requests that were under way, not one new request after another.
// One session's thread uses it; nothing is shared between sessions, so a
// retry of the download stage gives a server a new window.
namespace engine {

// "scheme://host:port" of `url`, lower-case, the port filled in; `url` itself
// when it cannot be read.
std::string ServerOf(const std::string& url);

class ServerHealth {
 public:
  // Who received bytes: a transfer's index, or the repository request.
  static constexpr size_t kRepositoryRequest = static_cast<size_t>(-1);

  enum class Verdict { kWait, kGiveUp };

  explicit ServerHealth(SteadyClock::duration patience);

  // The server's number for the calls below; the same address gives the same.
  size_t Find(const std::string& url);
  const std::string& Name(size_t server) const { return servers_[server].name; }

  // A request to `server` starts; the first one starts its window.
  void Contacted(size_t server, SteadyClock::time_point now);
  // `who`, whose request went out at `asked_at`, received bytes from
  // `server` at `at`: the server works. Only a request that went out after
  // its trouble began ends it: one that was under way then does not show
  // that it takes requests again. News of bytes older than the latest ones
  // (a transfer that ended counts its last bytes) tells only who received
  // them.
  void Answered(size_t server, size_t who, SteadyClock::time_point at, SteadyClock::time_point asked_at);
  // Whether some other than `who` received bytes from `server` at or after
  // `since`: then a failure of `who` is its own, not the server's.
  bool AnsweredOthersSince(size_t server, size_t who, SteadyClock::time_point since) const;

  // A failure at `at` that nothing explains yet, to be judged at `judged_at`:
  // until then no request to `server` starts unless bytes come from it.
  void Doubted(size_t server, SteadyClock::time_point at, SteadyClock::time_point judged_at);

  // A failure to reach `server`. The first one puts it in trouble; a failed
  // try (`was_try`) after the window gives up. One log line per call that
  // changes the schedule.
  Verdict Failed(size_t server, ErrorCode error, const std::string& why, bool was_try, SteadyClock::time_point now);

  bool InTrouble(size_t server) const { return servers_[server].trouble; }
  // Whether a request to `server` may start now (not while it is doubtful),
  // and if it is a try, marks it as one (only one runs at a time).
  bool MayStart(size_t server, size_t who, SteadyClock::time_point now);
  // A request of `who` to `server` ended; true when it was the server's try.
  bool EndTry(size_t server, size_t who);
  // When the try of a server in trouble is due.
  SteadyClock::time_point NextTry(size_t server) const { return servers_[server].next_try; }
  // When `server` last sent a byte (or was first asked, or the session resumed).
  SteadyClock::time_point PatienceStart(size_t server) const { return servers_[server].patience_from; }

  // The code and text of the failure that put `server` in trouble, and of
  // the last one, for the session's failure.
  ErrorCode FirstError(size_t server) const { return servers_[server].first_error; }
  std::string GiveUpReason(size_t server, SteadyClock::time_point now) const;

  // The session was resumed: the player waited, not the server.
  void Resumed(SteadyClock::time_point now);

  // The delay before try `tries` + 1 of a server in trouble.
  static SteadyClock::duration TryDelay(int tries);

 private:
  struct Server {
    std::string name;
    bool contacted = false;
    SteadyClock::time_point patience_from{};
    // The latest bytes, who received them, and the latest received by anyone
    // else: enough to tell whether others than a given one got through.
    SteadyClock::time_point last_answer{};
    size_t last_answer_by = kNobody;
    SteadyClock::time_point last_answer_by_other{};
    bool answered = false;
    bool answered_by_other = false;
    SteadyClock::time_point doubt_from{};
    SteadyClock::time_point doubt_until{};
    bool trouble = false;
    SteadyClock::time_point trouble_from{};
    int tries = 0;
    size_t trying = kNobody;
    SteadyClock::time_point next_try{};
    ErrorCode first_error = kErrorNone;
    std::string first_why;
    std::string last_why;
  };
  static constexpr size_t kNobody = static_cast<size_t>(-2);

  void Schedule(Server& server, SteadyClock::time_point now);
  SteadyClock::time_point Deadline(const Server& server) const { return server.patience_from + patience_; }

  SteadyClock::duration patience_;
  std::vector<Server> servers_;
};

}  // namespace engine
