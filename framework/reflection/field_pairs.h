#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <json/value.h>

#include "framework/reflection/json_codecs.h"
#include "framework/reflection/msg_base.h"

namespace framework {

// The (read, write) operation pair of one field of a reflective type, and the
// list a type gives from its static fields():
//
//   static constexpr auto fields() {
//     return field_list(field("ret", &MyMessage::ret),
//                       field("key_file_path", &MyMessage::key_file_path));
//   }
//
// Field kinds: int32_t, uint64_t, std::string, a nested reflective record,
// and a std::vector of reflective records.

template <class T>
concept reflective_record = requires(T& record, const T& written, const Json::Value& in, Json::Value& out) {
  record.from_json(in);
  written.to_json(out);
};

template <class Object, class Member>
class field_pair {
 public:
  constexpr field_pair(const char* key, Member Object::*member) : key_(key), member_(member) {}

  // Leaves the field alone unless `json_object` is an object; a missing
  // member reads as null.
  int read(Object& object, int* status, const Json::Value& json_object) const {
    *status = 0;
    if (json_object.isObject()) {
      read_member(json_object[key_], object.*member_);
    }
    return 0;
  }

  // Creates the member when missing; a null `json_object` becomes an object.
  int write(const Object& object, int* status, Json::Value& json_object) const {
    *status = 0;
    write_member(object.*member_, json_object[key_]);
    return 0;
  }

 private:
  static void read_member(const Json::Value& member, Member& field) {
    if constexpr (std::same_as<Member, int32_t>) {
      json_get_int(member, field);
    } else if constexpr (std::same_as<Member, uint64_t>) {
      json_get_int64(member, field);
    } else if constexpr (std::same_as<Member, std::string>) {
      json_get_string(member, field);
    } else if constexpr (reflective_record<Member>) {
      field.from_json(member);
    } else {
      read_record_list(member, field);
    }
  }

  static void write_member(const Member& field, Json::Value& member) {
    if constexpr (std::same_as<Member, int32_t>) {
      json_put_int(member, field);
    } else if constexpr (std::same_as<Member, uint64_t>) {
      json_put_int64(member, field);
    } else if constexpr (std::same_as<Member, std::string>) {
      json_put_string(member, field);
    } else if constexpr (reflective_record<Member>) {
      field.to_json(member);
    } else {
      write_record_list(field, member);
    }
  }

  // Each element becomes a fresh record appended to the list; an element
  // that is not an object appends a record as constructed.
  template <reflective_record Record>
  static void read_record_list(const Json::Value& member, std::vector<Record>& list) {
    if (!member.isArray()) {
      return;
    }
    for (const Json::Value& element : member) {
      Record record;
      record.from_json(element);
      list.push_back(std::move(record));
    }
  }

  template <reflective_record Record>
  static void write_record_list(const std::vector<Record>& list, Json::Value& member) {
    member = Json::Value(Json::arrayValue);
    for (const Record& record : list) {
      record.to_json(member.append(Json::Value()));
    }
  }

  const char* key_;
  Member Object::*member_;
};

// The pair that closes every field list.
struct end_pair {
  template <class Object>
  int read(Object&, int* status, const Json::Value& json_object) const {
    return msg_base::end_of_fields(status, json_object);
  }
  template <class Object>
  int write(const Object&, int* status, Json::Value& json_object) const {
    return msg_base::end_of_fields(status, json_object);
  }
};

template <class Object, class Member>
constexpr field_pair<Object, Member> field(const char* key, Member Object::*member) {
  return field_pair<Object, Member>(key, member);
}

// The fields in declaration order, followed by the end pair.
template <class... Pairs>
constexpr std::tuple<Pairs..., end_pair> field_list(Pairs... pairs) {
  return {pairs..., end_pair{}};
}

}  // namespace framework
