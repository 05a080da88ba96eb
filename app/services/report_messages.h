#pragma once

#include <cstdint>
#include <string>

#include "framework/reflection/reflected_message.h"

struct Header : reflected_message<Header> {
  Header() : reflected_message("Header") {}
  std::string from_src;
  static constexpr auto fields() { return field_list(field("from_src", &Header::from_src)); }
};

// One event report; senders fill "action", "subaction" and "ext_content".
struct i_service_data_report : reflected_message<i_service_data_report> {
  i_service_data_report() : reflected_message("i_service_data_report") {}
  Header head;
  std::string app_id;
  uint64_t game_id = 0;
  uint64_t region_id = 0;
  std::string uid;
  std::string login_channel_id;
  std::string mac_id;
  std::string client_version;
  std::string client_type;
  std::string channel_id;
  std::string action;
  std::string subaction;
  std::string ext_content;
  static constexpr auto fields() {
    using T = i_service_data_report;
    return field_list(field("head", &T::head), field("app_id", &T::app_id), field("game_id", &T::game_id),
                      field("region_id", &T::region_id), field("uid", &T::uid),
                      field("login_channel_id", &T::login_channel_id), field("mac_id", &T::mac_id),
                      field("client_version", &T::client_version), field("client_type", &T::client_type),
                      field("channel_id", &T::channel_id), field("action", &T::action),
                      field("subaction", &T::subaction), field("ext_content", &T::ext_content));
  }
};
