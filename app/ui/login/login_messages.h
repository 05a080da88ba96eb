/*
 * Declares the log-in and log-out broadcasts as reflected messages; each passes its own type name
 * to the base and lists every member under its own name in fields().
 */
#pragma once

#include <cstdint>
#include <string>

#include "framework/reflection/reflected_message.h"

namespace app {

// Carries the logged-in account: its uin, display name, head image address and numeric login and
// account types.
struct i_broadcast_login_success : framework::reflected_message<i_broadcast_login_success> {
  i_broadcast_login_success() : reflected_message("i_broadcast_login_success") {}
  uint64_t uin = 0;
  std::string name;
  std::string head_url;
  int32_t login_type = 0;
  uint64_t vexa_id = 0;
  int32_t account_type = 0;
  // The field names here are the names the reflection sees, so renaming a member does not rename
  // its field unless this list changes too.
  static constexpr auto fields() {
    return framework::field_list(framework::field("uin", &i_broadcast_login_success::uin), framework::field("name", &i_broadcast_login_success::name),
                      framework::field("head_url", &i_broadcast_login_success::head_url),
                      framework::field("login_type", &i_broadcast_login_success::login_type),
                      framework::field("vexa_id", &i_broadcast_login_success::vexa_id),
                      framework::field("account_type", &i_broadcast_login_success::account_type));
  }
};

struct i_broadcast_logout_success : framework::reflected_message<i_broadcast_logout_success> {
  i_broadcast_logout_success() : reflected_message("i_broadcast_logout_success") {}
  // Zero until the sender sets it.
  int32_t result = 0;
  static constexpr auto fields() { return framework::field_list(framework::field("result", &i_broadcast_logout_success::result)); }
};

}  // namespace app
