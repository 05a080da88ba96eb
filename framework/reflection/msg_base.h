#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include <json/value.h>

namespace framework {

// Base of every message that travels on the bus. A message converts itself to
// and from a JSON object field by field: each concrete type lists its fields
// as (read, write) pairs in declaration order, closed by the end pair, and the
// two walkers below step through that list. Concrete types derive from
// reflected_message (reflected_message.h), which supplies the conversions.
struct msg_base {
  msg_base() = default;
  explicit msg_base(std::string name) : name_(std::move(name)) {}
  msg_base(const msg_base&) = default;
  msg_base& operator=(const msg_base&) = default;

  // Reads every field from `value`; a value that is not an object reads nothing.
  virtual void from_json(const Json::Value& value) = 0;
  // Reads every field from JSON text; text that is not JSON changes nothing.
  virtual void parse(const char* text) = 0;
  // Writes every field as compact JSON text into `out` and returns it.
  virtual std::string& to_string(std::string& out) const = 0;
  // Writes every field into `value` (a null value becomes an object).
  virtual void to_json(Json::Value& value) const = 0;
  virtual ~msg_base() = default;

  // Set only from a text request's "seq_num_" member; never a JSON field.
  int32_t seq_num_ = 0;
  // The routing key on the bus: the concrete type's own name.
  std::string name_;

  // The end pair's operation: it stops a walk and touches nothing.
  static int end_of_fields(int* status, const Json::Value&) {
    *status = -1;
    return -1;
  }
  static int end_of_fields(int* status, Json::Value&) {
    *status = -1;
    return -1;
  }

  // The write walker, body of every to_json: each field's write operation in
  // declaration order, up to the end pair. `Object` is any reflective type
  // (either family); its static fields() gives the pairs.
  template <class Object>
  static int write_fields(const Object& object, Json::Value& value) {
    std::apply(
        [&](const auto&... pairs) {
          int status = 0;
          (void)((status = 0, pairs.write(object, &status, value), status != -1) && ...);
        },
        Object::fields());
    return 0;
  }

  // The read walker, body of every from_json.
  template <class Object>
  static int read_fields(Object& object, const Json::Value& value) {
    std::apply(
        [&](const auto&... pairs) {
          int status = 0;
          (void)((status = 0, pairs.read(object, &status, value), status != -1) && ...);
        },
        Object::fields());
    return 0;
  }
};

}  // namespace framework
