// Broadcasts each command-line argument as a message name on the bus, which
// has no subscribers here; the logging tests read the lines this leaves.
#include <memory>

#include "framework/bus/comm_center.h"
#include "framework/reflection/reflected_message.h"

using namespace framework;

namespace {

struct probe_broadcast : reflected_message<probe_broadcast> {
  probe_broadcast() : reflected_message("probe_broadcast") {}
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    auto message = std::make_shared<probe_broadcast>();
    message->name_ = argv[i];
    framework::broadcast(message);
  }
  return 0;
}
