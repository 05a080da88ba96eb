#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The hardware address of the machine's first network adapter that is not a
// loopback adapter and whose address has a byte other than 0; empty when the
// adapters cannot be listed or none qualifies.
std::vector<uint8_t> FirstAdapterHardwareAddress();

}  // namespace platform
