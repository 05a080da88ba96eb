/*
 * Walks the system's list of interface entries in order and returns the first address that
 * HardwareAddressOf accepts, freeing the list once it was obtained. An adapter appears once per
 * address family, so only its link-layer entry can yield bytes.
 */
#include "platform/network_adapter.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>

namespace platform {
namespace {

std::vector<uint8_t> HardwareAddressOf(const ifaddrs& entry) {
  if (entry.ifa_addr == nullptr || entry.ifa_addr->sa_family != AF_PACKET) return {};
  if ((entry.ifa_flags & IFF_LOOPBACK) != 0) return {};
  const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
  // The reported length is capped at the size of sll_addr, so a larger sll_halen cannot read past
  // the array.
  const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
  std::vector<uint8_t> address(link->sll_addr, link->sll_addr + length);
  if (std::all_of(address.begin(), address.end(), [](uint8_t byte) { return byte == 0; })) return {};
  return address;
}

}  // namespace

std::vector<uint8_t> FirstAdapterHardwareAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<uint8_t> address;
  // The loop stops at the first non-empty address, so later adapters are never looked at.
  for (const ifaddrs* entry = list; entry != nullptr && address.empty(); entry = entry->ifa_next) {
    address = HardwareAddressOf(*entry);
  }
  freeifaddrs(list);
  return address;
}

}  // namespace platform
