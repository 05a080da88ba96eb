#include "engine/transfer_judge.h"

#include <algorithm>
#include <utility>

#include "engine/host_services.h"

namespace engine {
namespace {

constexpr std::chrono::milliseconds kFirstRetryDelay{250};

using Answer = TransferJudge::Answer;

Answer RetryAt(SteadyClock::time_point at) { return Answer{Answer::Kind::kRetryAt, at, kErrorNone, {}}; }

Answer WaitForServer() { return Answer{Answer::Kind::kWaitForServer, {}, kErrorNone, {}}; }

Answer Fail(ErrorCode error, std::string why) { return Answer{Answer::Kind::kFail, {}, error, std::move(why)}; }

}  // namespace

SteadyClock::duration RetryDelay(int attempt) {
  const int doublings = std::clamp(attempt - 2, 0, 4);
  return kFirstRetryDelay * (1 << doublings);
}

TransferJudge::TransferJudge(SteadyClock::duration patience) : health_(patience) {}

void TransferJudge::RepositoryAnswered(size_t server, SteadyClock::time_point at, SteadyClock::time_point asked_at) {
  health_.Answered(server, ServerHealth::kRepositoryRequest, at, asked_at);
}

Answer TransferJudge::RepositoryFailed(size_t server, const Failure& failure, SteadyClock::time_point now) {
  // Alone on its server, every request while it is in trouble is a try.
  const bool was_try = health_.InTrouble(server);
  if (health_.Failed(server, failure.error, failure.why, was_try, now) == ServerHealth::Verdict::kGiveUp) {
    return GiveUp(server, now);
  }
  return RetryAt(health_.NextTry(server));
}

void TransferJudge::Begin(const std::vector<FileEntry>& files) {
  files_ = &files;
  attempts_.assign(files.size(), Attempt{});
  judged_.clear();
}

Answer TransferJudge::Due(uint32_t file, size_t server, SteadyClock::time_point now) {
  Attempt& attempt = attempts_[file];
  if (attempt.judging) {
    Answer judged = Judge(file, server, now);
    if (judged.kind == Answer::Kind::kFail) return judged;
  }
  const bool in_trouble = health_.InTrouble(server);
  if (!health_.MayStart(server, file, now)) return WaitForServer();
  health_.Contacted(server, now);
  attempt.started = now;
  attempt.try_server = static_cast<uint32_t>(server);
  attempt.got_bytes = false;
  attempt.is_try = in_trouble;
  attempt.was_try = false;
  return RetryAt(now);
}

// The server works, and so did the attempt.
void TransferJudge::Received(uint32_t file, size_t server, SteadyClock::time_point at) {
  Attempt& attempt = attempts_[file];
  attempt.got_bytes = true;
  health_.Answered(server, file, at, attempt.started);
}

void TransferJudge::Ended(uint32_t file) {
  Attempt& attempt = attempts_[file];
  attempt.was_try = attempt.is_try && health_.EndTry(attempt.try_server, file);
  attempt.is_try = false;
}

Answer TransferJudge::Failed(uint32_t file, size_t server, Failure failure, SteadyClock::time_point now) {
  Attempt& attempt = attempts_[file];
  health_.Contacted(server, attempt.started);
  // Bytes came before the failure: the server works, the attempt did not.
  if (attempt.got_bytes) {
    attempt.failures = 0;
    Answer answer = CountFailure(file, failure.error, failure.why, now);
    if (answer.kind == Answer::Kind::kRetryAt) answer.at = now + RetryDelay(attempt.failures + 1);
    return answer;
  }
  const bool was_try = attempt.was_try && attempt.try_server == server;
  if (was_try || failure.unreachable || health_.InTrouble(server)) {
    if (health_.Failed(server, failure.error, failure.why, was_try, now) == ServerHealth::Verdict::kGiveUp) {
      return GiveUp(server, now);
    }
    return WaitForServer();
  }
  attempt.judging = true;
  // Long enough to see other transfers get bytes; the last attempt's verdict
  // is not put off longer than the attempts before it were.
  const SteadyClock::time_point judged_at = now + RetryDelay(std::min(attempt.failures + 2, kMaxAttempts));
  judged_[file] = JudgedFailure{now, failure.error, std::move(failure.why)};
  health_.Doubted(server, now, judged_at);
  return RetryAt(judged_at);
}

// Judges the file's failure: its own when another request got bytes from the
// server after it; kRetryAt `now` unless counting it ends the session.
Answer TransferJudge::Judge(uint32_t file, size_t server, SteadyClock::time_point now) {
  attempts_[file].judging = false;
  const JudgedFailure failure = std::move(judged_[file]);
  judged_.erase(file);
  // Gone away meanwhile: the try decides for every file of the server.
  if (health_.InTrouble(server)) return RetryAt(now);
  if (health_.AnsweredOthersSince(server, file, failure.at)) return CountFailure(file, failure.error, failure.why, now);
  if (health_.Failed(server, failure.error, failure.why, false, now) == ServerHealth::Verdict::kGiveUp) {
    return GiveUp(server, now);
  }
  return RetryAt(now);
}

// kRetryAt `now`, or kFail with the file's last attempt.
Answer TransferJudge::CountFailure(uint32_t file, ErrorCode error, const std::string& why,
                                   SteadyClock::time_point now) {
  Attempt& attempt = attempts_[file];
  ++attempt.failures;
  if (attempt.failures >= kMaxAttempts) {
    return Fail(error, why + " after " + std::to_string(attempt.failures) + " attempts");
  }
  LogTrace("transfer of " + (*files_)[file].path + " failed (" + why + "), trying again");
  return RetryAt(now);
}

Answer TransferJudge::GiveUp(size_t server, SteadyClock::time_point now) const {
  return Fail(health_.FirstError(server), health_.GiveUpReason(server, now));
}

}  // namespace engine
