/*
 * Binds a loopback TCP port for the first free X display number from 60 to 199 and keeps that
 * socket open until the object is destroyed.
 */
#include "common/silent_display_port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

SilentDisplayPort::SilentDisplayPort(bool listening) {
  // The loop ends at the first success, since number_ is then no longer negative.
  for (int number = 60; number < 200 && number_ < 0; ++number) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A number counts only when bind and, if asked, listen both succeed; otherwise the socket is
    // closed and the next number is tried, so 6060 in use leads to 6061.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && (!listening || listen(fd_, 8) == 0)) {
      number_ = number;
    } else {
      close(fd_);
      fd_ = -1;
    }
  }
}

SilentDisplayPort::~SilentDisplayPort() {
  if (fd_ >= 0) close(fd_);
}
