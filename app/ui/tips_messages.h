#pragma once

#include <string>

#include "framework/reflection/json_record.h"
#include "framework/reflection/reflected_message.h"

namespace app {

// What the tips overlay shows: a title, a text and the JSON texts of its two
// buttons' parameters.
struct WarningTipsInfo : framework::json_record<WarningTipsInfo> {
  std::string title;
  std::string content;
  std::string cancel_param;
  std::string confirm_param;
  static constexpr auto fields() {
    return framework::field_list(framework::field("title", &WarningTipsInfo::title), framework::field("content", &WarningTipsInfo::content),
                      framework::field("cancel_param", &WarningTipsInfo::cancel_param),
                      framework::field("confirm_param", &WarningTipsInfo::confirm_param));
  }
};

// Broadcast when a button of the overlay is clicked: its parameter text.
struct i_broadcast_tips_wnd_msg : framework::reflected_message<i_broadcast_tips_wnd_msg> {
  i_broadcast_tips_wnd_msg() : reflected_message("i_broadcast_tips_wnd_msg") {}
  std::string msg;
  static constexpr auto fields() { return framework::field_list(framework::field("msg", &i_broadcast_tips_wnd_msg::msg)); }
};

// Services of the manager that show a log-in or log-out question.
struct i_service_show_not_login_tips : framework::reflected_message<i_service_show_not_login_tips> {
  i_service_show_not_login_tips() : reflected_message("i_service_show_not_login_tips") {}
};
struct i_service_show_logout_tips : framework::reflected_message<i_service_show_logout_tips> {
  i_service_show_logout_tips() : reflected_message("i_service_show_logout_tips") {}
};

}  // namespace app
