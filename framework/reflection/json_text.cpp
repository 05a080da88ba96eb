/*
 * Wraps the JSON library's reader and compact writer. Parsing goes into a local value that is
 * moved into root only on success, and library exceptions are caught as failures.
 */
#include "framework/reflection/json_text.h"

#include <cstring>
#include <exception>

#include <json/reader.h>
#include <json/writer.h>

namespace framework {

bool parse_json_text(const char* text, Json::Value& root) {
  if (text == nullptr) {
    return false;
  }
  try {
    Json::Reader reader(Json::Features::all());
    Json::Value parsed;
    if (!reader.parse(text, text + std::strlen(text), parsed)) {
      return false;
    }
    root = std::move(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string write_compact_json(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

}  // namespace framework
