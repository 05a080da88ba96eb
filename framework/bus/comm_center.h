#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/reflection/msg_base.h"

namespace framework {

class control_base;

// The in-process message bus. Components offer services and subscribe to
// broadcasts by message name; senders call a service or broadcast a message
// without knowing who handles it. Everything runs synchronously on the
// caller's thread, and only on the UI thread: there is no lock.
//
// Handlers may call, broadcast, register and unregister freely, also for the
// name being dispatched: each handler is copied out of its registry before it
// runs, so changes to the registries never pull a running handler away.
class comm_center {
 public:
  using message_handler = std::function<void(std::shared_ptr<msg_base> msg)>;
  using text_service_handler = std::function<void(const char* request_json, std::string& response_json)>;
  using text_handler = std::function<void(const char* json)>;
  using listener_function = void (*)(uint32_t context, const char* json, int length);
  using broadcast_hook_function = void (*)(uint32_t context, const char* name);

  struct service_entry {
    message_handler handler;
    control_base* owner = nullptr;
  };
  struct string_service_entry {
    text_service_handler handler;
    control_base* owner = nullptr;
  };
  // `order` grows with every subscription; a broadcast uses it to find its
  // place again after handlers have changed the list.
  struct subscriber_entry {
    message_handler handler;
    control_base* owner = nullptr;
    uint64_t order = 0;
  };
  struct string_subscriber_entry {
    text_handler handler;
    control_base* owner = nullptr;
    uint64_t order = 0;
  };
  struct spare_subscriber_entry {
    control_base* owner = nullptr;
    uintptr_t word = 0;
  };
  struct broadcast_hook_entry {
    broadcast_hook_function function = nullptr;
    uint32_t context = 0;
  };

  // The process-wide registries; names are ordered byte-wise.
  static std::map<std::string, service_entry>& services();
  static std::map<std::string, string_service_entry>& string_services();
  static std::map<std::string, std::vector<subscriber_entry>>& subscribers();
  static std::map<std::string, std::vector<string_subscriber_entry>>& string_subscribers();
  static std::map<std::string, std::vector<spare_subscriber_entry>>& spare_subscribers();
  // Outside parties told about each newly subscribed name, by context value.
  static std::map<uint32_t, listener_function>& listeners();
  // Names whose first subscription was announced: 0 recorded, 1 sent to a listener.
  static std::map<std::string, uint8_t>& announced_names();
  static broadcast_hook_entry& broadcast_hook();

  // A later registration of a name replaces the earlier one, whoever owns it.
  static void register_service(message_handler handler, const char* name, control_base* owner);
  static void register_string_service(text_service_handler handler, const char* name, control_base* owner);
  // Appends to the name's subscribers (duplicates allowed), then announces the name.
  static void subscribe(message_handler handler, const char* name, control_base* owner);
  static void subscribe_string(text_handler handler, const char* name, control_base* owner);

  // Runs the name's service, if it has one, with a copy of `msg`.
  static void call_service(std::string name, const std::shared_ptr<msg_base>& msg);
  // Runs the name's subscribers in registration order, each with a copy of
  // `msg`; subscribers added during the broadcast are reached by it, removed
  // ones that have not run yet are skipped.
  static void send_broadcast(std::string name, const std::shared_ptr<msg_base>& msg);

  static void unregister_services(control_base* owner);
  static void unregister_subscriptions(control_base* owner);

  // Tells the listeners about a name the first time anything subscribes to it.
  static void announce(const std::string& name);
  static void send_request_to_reg_msg(const std::string& name);
};

// Calls the service named by the message; on return the handler (if any) has
// written its reply into `msg`.
void call_service(std::shared_ptr<msg_base> msg);

// Broadcasts the message under its own name.
void broadcast(std::shared_ptr<msg_base> msg);

}  // namespace framework
