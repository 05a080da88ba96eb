#pragma once

namespace app {

// The process can only hand its parent the low 8 bits of the manager's exit
// code. A code whose low 8 bits are 0 but which is not 0 itself would then read
// as success, so it becomes 1: 7200101 exits 101, -1 exits 255, 256 exits 1.
int ProcessExitStatus(int exit_code);

}  // namespace app
