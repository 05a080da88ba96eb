#pragma once

namespace korlan_vexa {

// Every bound put on a single transfer, in one place. Without them a peer that
// accepts a connection and then stays silent would hold the only worker for
// the rest of the run, and no later request would ever complete. Both bounds
// end the transfer with the time-out result (error 3, code 28).
struct transfer_limits {
  long connect_timeout_ms = 30000;
  // A transfer slower than this many bytes per second ...
  long low_speed_bytes_per_second = 1;
  // ... for this many seconds in a row is given up.
  long low_speed_seconds = 60;
};

}  // namespace korlan_vexa
