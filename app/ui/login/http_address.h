#pragma once

#include <string>
#include <string_view>

namespace app {

// True for an address that starts with "http://" or "https://" in any mix of
// case: the only addresses the log-in panels fetch or show. The transfer
// library would also read file://, ftp:// and others, and guess a scheme for
// an address without one.
bool IsHttpAddress(std::string_view address);

// The scheme of an address, for a log line that must not show the rest of it
// (its query may carry a ticket): the text before the first ':' when it has
// the form of a scheme (a letter, then letters, digits, '+', '-' or '.', 32
// characters at most), otherwise "(none)".
std::string AddressSchemeForLog(std::string_view address);

}  // namespace app
