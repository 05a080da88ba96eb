#pragma once

namespace app {

// The process can only hand its parent the low 8 bits of the manager's exit
// code. A code whose low 8 bits are 0 but which is not 0 itself would then read
// as success, so it becomes 1: 7200101 exits 101, -1 exits 255, 256 exits 1.
int ProcessExitStatus(int exit_code);

// How a run ended: the manager's exit code, and the termination signal that
// ended it (0: none). A run counts as ended by SIGINT or SIGTERM when one
// arrived while no failure had stored its code and the completion stage had
// not succeeded: its orderly stop is the tray menu's exit, but whoever sent
// the signal must not take it for a success.
struct RunEnd {
  int exit_code = 0;
  int signal_number = 0;
};

// What main returns for `end`: its exit status. A run that a signal ended
// returns it too, and the process then ends by that signal once every exit
// step has run (the parent sees the signal, a shell 130 or 143).
int FinishRun(const RunEnd& end);

}  // namespace app
