#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>

#include "framework/bus/comm_center.h"
#include "framework/reflection/msg_base.h"

namespace framework {

// Adaptors between the bus's untyped handlers and a component's handler for
// one message type T (a reflected_message). A component registers both the
// message form and the text form of each service and subscription.

template <class T>
using typed_handler = std::function<void(std::shared_ptr<T> msg)>;

// The sequence number a text request carries in its "seq_num_" member, when it
// is JSON with a numeric member of that name. Read as an unsigned 32-bit
// number; a 64-bit value reads as 0.
bool read_sequence_number(const char* request_json, int32_t& seq_num);

// Message form: messages of another type than T are ignored.
template <class T>
comm_center::message_handler make_message_adaptor(typed_handler<T> handler) {
  return [handler = std::move(handler)](std::shared_ptr<msg_base> msg) {
    if (std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(msg)) {
      handler(std::move(typed));
    }
  };
}

// Text service: the request text fills a new T, the handler runs, and the
// reply is the message's JSON text.
template <class T>
comm_center::text_service_handler make_text_service_adaptor(typed_handler<T> handler) {
  return [handler = std::move(handler)](const char* request_json, std::string& response_json) {
    auto msg = std::make_shared<T>();
    if (request_json != nullptr) {
      read_sequence_number(request_json, msg->seq_num_);
      msg->parse(request_json);
    }
    handler(msg);
    msg->to_string(response_json);
  };
}

// Text subscription: the text fills a new T and the handler runs.
template <class T>
comm_center::text_handler make_text_subscription_adaptor(typed_handler<T> handler) {
  return [handler = std::move(handler)](const char* json) {
    auto msg = std::make_shared<T>();
    if (json != nullptr) {
      msg->parse(json);
    }
    handler(msg);
  };
}

}  // namespace framework
