/*
 * Message types of one event report: a Header carrying from_src, and the report itself, which
 * holds that Header by value under "head". Both name themselves to reflected_message and list a
 * text name for each member in fields(), in declaration order, so Header's list nests inside the
 * report's.
 */
#pragma once

#include <cstdint>
#include <string>

#include "framework/reflection/reflected_message.h"

namespace app {

struct Header : framework::reflected_message<Header> {
  Header() : reflected_message("Header") {}
  std::string from_src;
  static constexpr auto fields() { return framework::field_list(framework::field("from_src", &Header::from_src)); }
};

// One event report; senders fill "action", "subaction" and "ext_content".
struct i_service_data_report : framework::reflected_message<i_service_data_report> {
  i_service_data_report() : reflected_message("i_service_data_report") {}
  Header head;
  std::string app_id;
  // Senders leave the members from here through channel_id to the report service, which completes
  // the report in place before sending it.
  uint64_t game_id = 0;
  uint64_t region_id = 0;
  std::string uid;
  std::string login_channel_id;
  // QuilldropQos supplies a hash of the network card's address here; it stays empty while no card
  // has a usable one.
  std::string mac_id;
  std::string client_version;
  std::string client_type;
  std::string channel_id;
  std::string action;
  std::string subaction;
  std::string ext_content;
  static constexpr auto fields() {
    using T = i_service_data_report;
    return framework::field_list(framework::field("head", &T::head), framework::field("app_id", &T::app_id), framework::field("game_id", &T::game_id),
                      framework::field("region_id", &T::region_id), framework::field("uid", &T::uid),
                      framework::field("login_channel_id", &T::login_channel_id), framework::field("mac_id", &T::mac_id),
                      framework::field("client_version", &T::client_version), framework::field("client_type", &T::client_type),
                      framework::field("channel_id", &T::channel_id), framework::field("action", &T::action),
                      framework::field("subaction", &T::subaction), framework::field("ext_content", &T::ext_content));
  }
};

}  // namespace app
