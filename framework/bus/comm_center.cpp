/*
 * Keeps every bus registry in one function-local static, which is tied to the thread that first
 * builds it, and implements registration, dispatch and removal over them. A service maps a name to
 * one handler. A subscription is appended to a per-name list under a growing order number, and a
 * broadcast uses that number to find its place again after handlers change the list. The first
 * subscription to a name is sent to each outside listener as a JSON envelope. Owner-keyed removal
 * takes out every entry a participant made.
 */
#include "framework/bus/comm_center.h"

#include <algorithm>
#include <iterator>

#include "framework/bus/bus_log.h"
#include "framework/bus/comm_center_data.h"
#include "framework/threading/thread_checker.h"

namespace framework {

namespace {

struct registries {
  std::map<std::string, comm_center::service_entry> services;
  std::map<std::string, comm_center::string_service_entry> string_services;
  std::map<std::string, std::vector<comm_center::subscriber_entry>> subscribers;
  std::map<std::string, std::vector<comm_center::string_subscriber_entry>> string_subscribers;
  std::map<std::string, std::vector<comm_center::spare_subscriber_entry>> spare_subscribers;
  std::map<uint32_t, comm_center::listener_function> listeners;
  std::map<std::string, uint8_t> announced_names;
  comm_center::broadcast_hook_entry broadcast_hook;
  // Grows by one for each subscription of either kind, so every list stays in ascending order and
  // no order is reused.
  uint64_t last_subscription_order = 0;
  ThreadChecker thread;
};

registries& Registries() {
  static registries instance;
  // The first call, from the static initialisers below, binds the check to
  // the thread that runs them: the UI thread.
  CheckThread(instance.thread, "the bus is used only on the UI thread: it has no lock");
  return instance;
}

// Built before the entry point runs, so that it outlives every participant.
[[maybe_unused]] const registries& kBuiltAtStart = Registries();

template <class Entry>
void RemoveOwnerFromLists(std::map<std::string, std::vector<Entry>>& registry, control_base* owner) {
  // Removes the owner's entries from each name's list and erases a name whose list becomes empty;
  // the iterator moves on only when nothing was erased.
  for (auto name = registry.begin(); name != registry.end();) {
    std::erase_if(name->second, [owner](const Entry& entry) { return entry.owner == owner; });
    name = name->second.empty() ? registry.erase(name) : std::next(name);
  }
}

template <class Entry>
void RemoveOwnerEntries(std::map<std::string, Entry>& registry, control_base* owner) {
  // Only entries whose current owner is `owner` are removed: a name that another participant
  // re-registered keeps the newer handler when the first participant is destroyed.
  std::erase_if(registry, [owner](const auto& name_and_entry) { return name_and_entry.second.owner == owner; });
}

// The first subscriber of `name` registered after `last_order`, copied out
// of the registry; false when there is none left.
bool NextSubscriberAfter(const std::string& name, uint64_t last_order, comm_center::subscriber_entry& next) {
  const auto list = Registries().subscribers.find(name);
  if (list == Registries().subscribers.end()) {
    return false;
  }
  // The list is sorted by order, so upper_bound finds the first entry past last_order even after
  // entries were removed. With orders 3, 5 and 9 and last_order 5 it returns 9, and it still
  // returns 9 if 5 was removed meanwhile.
  const auto entry = std::upper_bound(list->second.begin(), list->second.end(), last_order,
                                      [](uint64_t order, const comm_center::subscriber_entry& candidate) {
                                        return order < candidate.order;
                                      });
  if (entry == list->second.end()) {
    return false;
  }
  // Copied, so the handler lives on even if it removes its own entry or a new subscription
  // reallocates the list.
  next = *entry;
  return true;
}

}  // namespace

std::map<std::string, comm_center::service_entry>& comm_center::services() { return Registries().services; }
std::map<std::string, comm_center::string_service_entry>& comm_center::string_services() {
  return Registries().string_services;
}
std::map<std::string, std::vector<comm_center::subscriber_entry>>& comm_center::subscribers() {
  return Registries().subscribers;
}
std::map<std::string, std::vector<comm_center::string_subscriber_entry>>& comm_center::string_subscribers() {
  return Registries().string_subscribers;
}
std::map<std::string, std::vector<comm_center::spare_subscriber_entry>>& comm_center::spare_subscribers() {
  return Registries().spare_subscribers;
}
std::map<uint32_t, comm_center::listener_function>& comm_center::listeners() { return Registries().listeners; }
std::map<std::string, uint8_t>& comm_center::announced_names() { return Registries().announced_names; }
comm_center::broadcast_hook_entry& comm_center::broadcast_hook() { return Registries().broadcast_hook; }

void comm_center::register_service(message_handler handler, const char* name, control_base* owner) {
  // operator[] creates or overwrites, so the earlier handler and owner are replaced.
  services()[name] = service_entry{std::move(handler), owner};
}

void comm_center::register_string_service(text_service_handler handler, const char* name, control_base* owner) {
  string_services()[name] = string_service_entry{std::move(handler), owner};
}

void comm_center::subscribe(message_handler handler, const char* name, control_base* owner) {
  const uint64_t order = ++Registries().last_subscription_order;
  subscribers()[name].push_back(subscriber_entry{std::move(handler), owner, order});
  announce(name);
}

void comm_center::subscribe_string(text_handler handler, const char* name, control_base* owner) {
  const uint64_t order = ++Registries().last_subscription_order;
  string_subscribers()[name].push_back(string_subscriber_entry{std::move(handler), owner, order});
  announce(name);
}

void comm_center::call_service(std::string name, const std::shared_ptr<msg_base>& msg) {
  const auto entry = services().find(name);
  // A missing name or an empty handler does nothing, and msg is left as it was.
  if (entry == services().end() || !entry->second.handler) {
    return;
  }
  // The handler may replace or remove its own registration.
  const message_handler handler = entry->second.handler;
  handler(msg);
}

void comm_center::send_broadcast(std::string name, const std::shared_ptr<msg_base>& msg) {
  const broadcast_hook_entry hook = broadcast_hook();
  if (hook.function != nullptr) {
    hook.function(hook.context, name.c_str());
  }
  LogBusBroadcast(name);
  // Handlers may subscribe, or destroy participants, while the list is
  // walked: look the next entry up afresh each time, by registration order.
  uint64_t last_order = 0;
  subscriber_entry next;
  // Orders start at 1, so 0 covers the whole list. Each round resumes strictly after the entry
  // just run, so a handler that subscribes to the same name again is run once more later in this
  // broadcast.
  while (NextSubscriberAfter(name, last_order, next)) {
    last_order = next.order;
    if (next.handler) {
      next.handler(msg);
    }
  }
}

void comm_center::unregister_services(control_base* owner) {
  RemoveOwnerEntries(string_services(), owner);
  RemoveOwnerEntries(services(), owner);
}

void comm_center::unregister_subscriptions(control_base* owner) {
  RemoveOwnerFromLists(subscribers(), owner);
  RemoveOwnerFromLists(string_subscribers(), owner);
  RemoveOwnerFromLists(spare_subscribers(), owner);
}

void comm_center::announce(const std::string& name) {
  if (announced_names().contains(name)) {
    return;
  }
  // Recorded as 0 before any listener runs, so a listener that subscribes to the same name in
  // response does not announce it a second time.
  announced_names()[name] = 0;
  send_request_to_reg_msg(name);
}

void comm_center::send_request_to_reg_msg(const std::string& name) {
  for (const auto& [context, function] : listeners()) {
    if (function == nullptr) {
      continue;
    }
    comm_center_data envelope;
    envelope.type = 1;
    envelope.cmd = name;
    std::string text;
    envelope.to_string(text);
    function(context, text.c_str(), static_cast<int>(text.size()));
    // Becomes 1 only if at least one listener was called. With no listeners the name stays at 0,
    // and announce will not send it when a listener arrives later.
    announced_names()[name] = 1;
  }
}

void call_service(std::shared_ptr<msg_base> msg) {
  // msg must be non-null, because its name_ is read to pick the service.
  comm_center::call_service(msg->name_, msg);
}

void broadcast(std::shared_ptr<msg_base> msg) {
  comm_center::send_broadcast(msg->name_, msg);
}

}  // namespace framework
