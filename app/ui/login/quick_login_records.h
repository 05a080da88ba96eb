#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/reflection/json_record.h"
#include "framework/reflection/reflected_message.h"

namespace app {

// One saved account as the host describes it.
struct AccDetailInfo : framework::json_record<AccDetailInfo> {
  uint64_t uin = 0;
  std::string name;
  std::string head;  // address of the head image
  int32_t pwd_saved = 0;
  static constexpr auto fields() {
    return framework::field_list(
        framework::field("uin", &AccDetailInfo::uin), framework::field("name", &AccDetailInfo::name),
        framework::field("head", &AccDetailInfo::head), framework::field("pwd_saved", &AccDetailInfo::pwd_saved));
  }
};

// The saved accounts in display order; the panel shows the first `count`.
struct SaveAccInfoList : framework::json_record<SaveAccInfoList> {
  int32_t count = 0;
  std::vector<AccDetailInfo> list;
  static constexpr auto fields() {
    return framework::field_list(framework::field("count", &SaveAccInfoList::count),
                                 framework::field("list", &SaveAccInfoList::list));
  }
};

// Asks whoever serves it to switch the log-in status (1: switch account).
struct i_service_switch_login_status : framework::reflected_message<i_service_switch_login_status> {
  i_service_switch_login_status() : reflected_message("i_service_switch_login_status") {}
  int32_t status = 0;
  static constexpr auto fields() {
    return framework::field_list(framework::field("status", &i_service_switch_login_status::status));
  }
};

// A head-image download on its way: the account it is for and the cache
// file it writes.
struct HeadImageRequest {
  int32_t request_id = 0;
  uint64_t uin = 0;
  std::string path;
};

}  // namespace app
