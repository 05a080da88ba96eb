/*
 * Maps how a run ended onto main's return value, and defers an ending by signal until main's exit
 * steps have run.
 */
#include "app/exit_status.h"

#include "platform/termination_signals.h"

namespace app {

int ProcessExitStatus(int exit_code) {
  const int low_bits = static_cast<int>(static_cast<unsigned int>(exit_code) & 0xFFu);
  if (low_bits == 0 && exit_code != 0) {
    return 1;
  }
  return low_bits;
}

int FinishRun(const RunEnd& end) {
  // Only arranges the signal; the status is still returned so main can finish normally first.
  if (end.signal_number != 0) platform::EndBySignalAfterExit(end.signal_number);
  return ProcessExitStatus(end.exit_code);
}

}  // namespace app
