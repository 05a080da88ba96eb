#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

// Registry files (".reg", "Windows Registry Editor Version 5.00"), read into
// the per-user registry store (registry.h) in place of the system's registry
// editor. Read: UTF-16LE text with its byte-order mark; a lone CR, a LF, CR LF
// and CR CR LF each end a line; blank lines are skipped. After the header
// line come key sections "[HKEY_CURRENT_USER\<path>]" and text values below
// them: `@="data"` (the key's default value) or `"name"="data"`, with blanks
// allowed around the equals sign, and `\\` and `\"` as the escapes inside the
// quotes. Only the current user's hive exists in our store, and only text
// values are taken: a file with anything else (another hive, a number value,
// a removal, a line that does not read) is refused whole, so that an import
// never happens in part.
namespace platform {

// A key's path is below the current user's hive, '\' between components.
using RegistryFileValue = RegistryTextValue;
using RegistryFileKey = RegistryKeyTexts;

// The keys of a registry file in the order of the file; nothing when the file
// is refused, and `why` (when given) says which line.
std::optional<std::vector<RegistryFileKey>> ReadRegistryFile(std::string_view bytes, std::string* why = nullptr);

// Reads the file at `path` and writes its keys and values into the store, in
// one write of it: a store that cannot be written is left as it was. False
// when the file cannot be read, is refused, or the store cannot be written;
// `why` says which.
bool ImportRegistryFile(const std::string& path, std::string* why = nullptr);

}  // namespace platform
