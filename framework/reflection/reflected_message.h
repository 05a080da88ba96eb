#pragma once

#include <string>
#include <utility>

#include "framework/reflection/field_pairs.h"
#include "framework/reflection/json_text.h"
#include "framework/reflection/msg_base.h"

namespace framework {

// The conversions every concrete bus message shares. A message type derives
// from reflected_message of itself, names itself and lists its fields:
//
//   struct i_broadcast_version_info_respond
//       : reflected_message<i_broadcast_version_info_respond> {
//     i_broadcast_version_info_respond()
//         : reflected_message("i_broadcast_version_info_respond") {}
//     int32_t ret = 0;
//     std::string key_file_path;
//     static constexpr auto fields() {
//       return field_list(field("ret", &i_broadcast_version_info_respond::ret),
//                         field("key_file_path", &i_broadcast_version_info_respond::key_file_path));
//     }
//   };
//
// A type without fields leaves fields() out.
template <class Derived>
struct reflected_message : msg_base {
  explicit reflected_message(std::string name) : msg_base(std::move(name)) {}

  static constexpr auto fields() { return field_list(); }

  void from_json(const Json::Value& value) override {
    msg_base::read_fields(static_cast<Derived&>(*this), value);
  }

  void parse(const char* text) override {
    Json::Value root;
    if (parse_json_text(text, root)) {
      from_json(root);
    }
  }

  std::string& to_string(std::string& out) const override {
    Json::Value root;
    to_json(root);
    out = write_compact_json(root);
    return out;
  }

  void to_json(Json::Value& value) const override {
    msg_base::write_fields(static_cast<const Derived&>(*this), value);
  }
};

}  // namespace framework
