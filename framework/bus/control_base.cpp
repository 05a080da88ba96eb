/*
 * Ties each registration to the participant's address and removes them all when it is destroyed,
 * services first, then subscriptions.
 */
#include "framework/bus/control_base.h"

namespace framework {

control_base::~control_base() {
  // A handler of this object that is running at that moment stays alive, because dispatch calls a
  // copy of it rather than the registry's entry.
  comm_center::unregister_services(this);
  comm_center::unregister_subscriptions(this);
}

void control_base::register_service(const char* name, comm_center::message_handler handler) {
  comm_center::register_service(std::move(handler), name, this);
}

void control_base::register_string_service(const char* name, comm_center::text_service_handler handler) {
  comm_center::register_string_service(std::move(handler), name, this);
}

void control_base::subscribe(const char* name, comm_center::message_handler handler) {
  comm_center::subscribe(std::move(handler), name, this);
}

void control_base::subscribe_string(const char* name, comm_center::text_handler handler) {
  comm_center::subscribe_string(std::move(handler), name, this);
}

}  // namespace framework
