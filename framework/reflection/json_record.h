#pragma once

#include <string>

#include "framework/reflection/field_pairs.h"
#include "framework/reflection/json_text.h"
#include "framework/reflection/msg_base.h"

namespace framework {

// JSON records that are not bus messages: the same field reflection, without
// a name or a sequence number. A record type derives from json_record of
// itself and lists its fields exactly as a message does (reflected_message.h);
// the records share no common base.
template <class Derived>
struct json_record {
  virtual void to_json(Json::Value& value) const {
    msg_base::write_fields(static_cast<const Derived&>(*this), value);
  }

  virtual std::string& to_string(std::string& out) const {
    Json::Value root;
    to_json(root);
    out = write_compact_json(root);
    return out;
  }

  virtual void parse(const char* text) {
    Json::Value root;
    if (parse_json_text(text, root)) {
      from_json(root);
    }
  }

  virtual void from_json(const Json::Value& value) {
    msg_base::read_fields(static_cast<Derived&>(*this), value);
  }

  virtual ~json_record() = default;

  static constexpr auto fields() { return field_list(); }
};

}  // namespace framework
