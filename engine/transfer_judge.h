#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine_error_codes.h"
#include "engine/file_list.h"
#include "engine/server_health.h"
#include "engine/session_control.h"

// Whose a failed request is, the file's or the server's, and what follows.
// One judge serves a session: its repository request, then its files.
//
// A failure is the file's when the server is seen to work meanwhile: the
// attempt got bytes before it failed, or another request got bytes from the
// same server after it. Then the file has kMaxAttempts attempts without
// progress, RetryDelay apart. Otherwise, and at once when the request never
// reached the server (refused, unresolved), it is the server's
// (server_health.h): its files wait while it is tried alone, none of them
// using an attempt, until bytes of a request sent after its trouble began
// come, or its patience runs out and the session fails. A failure nothing
// explains yet is judged when the file is due again (at most 1 s later);
// until then no new request to the server starts unless bytes come from it.
// The repository request is alone on its server: each failure is the server's.
//
// Bytes count only once they keep the least pace (transfer_pace.h): a server
// that drips bytes is not taken for one at work, and its drip renews neither
// its patience nor the file's attempts.
//
// Time is passed in: the judge reads no clock. It logs the server's changes
// and each failure it lets a file try again after.
namespace engine {

class TransferJudge {
 public:
  static constexpr int kMaxAttempts = 4;

  // What follows a failure, or a file that is due.
  struct Answer {
    enum class Kind : uint8_t {
      kRetryAt,        // the request goes (again) at `at`; a due file starts now
      kWaitForServer,  // until the server's try is due, or it answers
      kFail,           // the session fails with `error` and `why`
    };
    Kind kind = Kind::kRetryAt;
    SteadyClock::time_point at{};
    ErrorCode error = kErrorNone;
    std::string why;
  };

  // A transient failure of a request (network_options.h: IsTransientFailure).
  struct Failure {
    ErrorCode error = kErrorNone;
    std::string why;           // for the log
    bool unreachable = false;  // the request never reached the server
  };

  explicit TransferJudge(SteadyClock::duration patience);

  // The server of `url`, by number; the same address gives the same.
  size_t Server(const std::string& url) { return health_.Find(url); }
  // The session was resumed: the player waited, not the server.
  void Resumed(SteadyClock::time_point now) { health_.Resumed(now); }

  // The repository request went to `server` at `now`.
  void RepositoryAsked(size_t server, SteadyClock::time_point now) { health_.Contacted(server, now); }
  // Its answer came at `at`, for the request sent at `asked_at`.
  void RepositoryAnswered(size_t server, SteadyClock::time_point at, SteadyClock::time_point asked_at);
  // Its request failed: kRetryAt the server's next try, or kFail.
  Answer RepositoryFailed(size_t server, const Failure& failure, SteadyClock::time_point now);

  // The files, numbered by their place in `files`, which outlives the judge's
  // use of them; their attempts start afresh.
  void Begin(const std::vector<FileEntry>& files);
  // `file`, fetched from `server`, is due at `now`: kRetryAt `now` when it
  // starts (its attempt begins), kWaitForServer, or kFail when judging its
  // last failure ends the session.
  Answer Due(uint32_t file, size_t server, SteadyClock::time_point now);
  // Bytes that count came for `file` from `server` at `at`.
  void Received(uint32_t file, size_t server, SteadyClock::time_point at);
  // The request of `file`'s attempt ended, whatever ended it.
  void Ended(uint32_t file);
  // The attempt that ended failed; `server` is the one that did not answer
  // (its redirect's when there was one).
  Answer Failed(uint32_t file, size_t server, Failure failure, SteadyClock::time_point now);

 private:
  // A file's latest attempt.
  struct Attempt {
    SteadyClock::time_point started{};
    uint32_t try_server = 0;  // the server it was started for
    uint8_t failures = 0;     // counted against the file since it last got bytes
    bool got_bytes = false;
    bool is_try = false;   // it runs as the try of `try_server`, which is in trouble
    bool was_try = false;  // it ended as that try
    // A failure that nothing has shown to be the file's or the server's yet;
    // it is judged when the file is due again.
    bool judging = false;
  };
  // The failure being judged (Attempt::judging): kept aside, as few files
  // ever have one.
  struct JudgedFailure {
    SteadyClock::time_point at{};
    ErrorCode error = kErrorNone;
    std::string why;
  };

  Answer Judge(uint32_t file, size_t server, SteadyClock::time_point now);
  Answer CountFailure(uint32_t file, ErrorCode error, const std::string& why, SteadyClock::time_point now);
  Answer GiveUp(size_t server, SteadyClock::time_point now) const;

  ServerHealth health_;
  const std::vector<FileEntry>* files_ = nullptr;
  std::vector<Attempt> attempts_;
  std::unordered_map<uint32_t, JudgedFailure> judged_;
};

// The backoff before attempt `attempt` (2 or more) of a file.
SteadyClock::duration RetryDelay(int attempt);

}  // namespace engine
