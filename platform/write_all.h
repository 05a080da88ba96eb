#pragma once

#include <string_view>

// Writes every byte to a descriptor, going on after short writes and after
// writes a signal interrupted. False when the descriptor takes no more (a
// full disk, a closed pipe); errno then tells why and an unknown part of the
// bytes may have been written.
namespace platform {

bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform
