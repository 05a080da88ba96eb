#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace app {

// The download failures' texts of "error_code.json": a root object with one
// member per UI language ("en_US"), each an object from decimal error codes
// to texts. Adds the texts of `language` to `table`, in key order: a member
// name is read as an unsigned decimal number the way the C library's
// strtoul reads one (blanks before it skipped, a sign allowed, text after it
// ignored); a name without such a number, or one beyond 32 bits, ends the
// reading and the codes read so far stay. A non-empty text replaces an
// earlier one of the same code; other values are skipped. Text that is not
// JSON, or has no member `language`, adds nothing. Never throws.
void ReadErrorCodeTable(std::string_view file_bytes, const std::string& language,
                        std::map<uint32_t, std::string>& table);

// The leading number of `text` as described above; false when there is none
// or it does not fit 32 bits.
bool LeadingErrorCode(std::string_view text, uint32_t& code);

}  // namespace app
