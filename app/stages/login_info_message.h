#pragma once

#include <cstdint>
#include <string>

#include "framework/reflection/reflected_message.h"

namespace app {

// The log-in state the download stage asks for before each session. No
// component of the program serves it, so the request keeps its empty values.
// The signed 64-bit ids are unsigned here: the reflection has no signed
// 64-bit kind.
struct i_service_get_login_info : framework::reflected_message<i_service_get_login_info> {
  i_service_get_login_info() : reflected_message("i_service_get_login_info") {}
  int32_t is_login = 0;
  uint64_t uin = 0;
  std::string name;
  uint64_t vexa_id = 0;
  std::string vexa_ticket;
  static constexpr auto fields() {
    using T = i_service_get_login_info;
    return framework::field_list(framework::field("is_login", &T::is_login), framework::field("uin", &T::uin),
                                 framework::field("name", &T::name), framework::field("vexa_id", &T::vexa_id),
                                 framework::field("vexa_ticket", &T::vexa_ticket));
  }
};

}  // namespace app
