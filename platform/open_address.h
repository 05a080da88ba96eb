#pragma once

#include <string>

namespace platform {

// Opens a web address in the user's browser through the desktop's
// "xdg-open" (one argument, no shell, not waited for). 0 when the opener
// runs, else the system error of its start.
int OpenAddressInBrowser(const std::string& address);

}  // namespace platform
