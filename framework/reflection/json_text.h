#pragma once

#include <string>

#include <json/value.h>

namespace framework {

// JSON text as the bus and the records read and write it.

// Parses a whole NUL-terminated text with every reader feature on (comments
// allowed, any value as the root). Returns false, leaving `root` alone, when
// the text is null or not JSON; the library's exceptions (for example on very
// deep nesting) count as "not JSON" and never leave this function.
bool parse_json_text(const char* text, Json::Value& root);

// The compact form: no indentation and no spaces, object members in byte-wise
// key order, integers in full decimal, and a line feed at the end.
std::string write_compact_json(const Json::Value& value);

}  // namespace framework
