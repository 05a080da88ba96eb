#include "platform/open_address.h"

#include "platform/process_start.h"

namespace platform {

namespace {
// Debian's place for the opener; a fixed path, since nothing is looked up on PATH.
constexpr char kOpener[] = "/usr/bin/xdg-open";
}  // namespace

int OpenAddressInBrowser(const std::string& address) {
  return StartDetachedProcess(kOpener, {kOpener, address}, "");
}

}  // namespace platform
