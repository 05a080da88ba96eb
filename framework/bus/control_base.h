#pragma once

#include <memory>
#include <string>

#include "framework/bus/comm_center.h"
#include "framework/bus/typed_adaptors.h"

namespace framework {

// Base of every bus participant. The object's address owns what it
// registers, and its destructor removes all of it, so a participant never
// leaves a handler behind that points into a destroyed object.
class control_base {
 public:
  control_base() = default;
  virtual ~control_base();

  void register_service(const char* name, comm_center::message_handler handler);
  void register_string_service(const char* name, comm_center::text_service_handler handler);
  void subscribe(const char* name, comm_center::message_handler handler);
  void subscribe_string(const char* name, comm_center::text_handler handler);

  // Serves message type T under its own name, in message and text form.
  template <class T>
  void register_typed_service(typed_handler<T> handler) {
    const std::string name = T().name_;
    register_service(name.c_str(), make_message_adaptor<T>(handler));
    register_string_service(name.c_str(), make_text_service_adaptor<T>(std::move(handler)));
  }

  // Subscribes to broadcasts of message type T, in message and text form.
  template <class T>
  void subscribe_typed(typed_handler<T> handler) {
    const std::string name = T().name_;
    subscribe(name.c_str(), make_message_adaptor<T>(handler));
    subscribe_string(name.c_str(), make_text_subscription_adaptor<T>(std::move(handler)));
  }
};

}  // namespace framework
