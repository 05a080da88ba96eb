#pragma once

#include <string>

#include "framework/reflection/json_record.h"
#include "framework/reflection/reflected_message.h"

// What the tips overlay shows: a title, a text and the JSON texts of its two
// buttons' parameters.
struct WarningTipsInfo : json_record<WarningTipsInfo> {
  std::string title;
  std::string content;
  std::string cancel_param;
  std::string confirm_param;
  static constexpr auto fields() {
    return field_list(field("title", &WarningTipsInfo::title), field("content", &WarningTipsInfo::content),
                      field("cancel_param", &WarningTipsInfo::cancel_param),
                      field("confirm_param", &WarningTipsInfo::confirm_param));
  }
};

// Broadcast when a button of the overlay is clicked: its parameter text.
struct i_broadcast_tips_wnd_msg : reflected_message<i_broadcast_tips_wnd_msg> {
  i_broadcast_tips_wnd_msg() : reflected_message("i_broadcast_tips_wnd_msg") {}
  std::string msg;
  static constexpr auto fields() { return field_list(field("msg", &i_broadcast_tips_wnd_msg::msg)); }
};

// Services of the manager that show a log-in or log-out question.
struct i_service_show_not_login_tips : reflected_message<i_service_show_not_login_tips> {
  i_service_show_not_login_tips() : reflected_message("i_service_show_not_login_tips") {}
};
struct i_service_show_logout_tips : reflected_message<i_service_show_logout_tips> {
  i_service_show_logout_tips() : reflected_message("i_service_show_logout_tips") {}
};
