#pragma once

#include <cstdint>
#include <string>

#include "framework/reflection/json_record.h"

namespace framework {

// The envelope that tells an outside listener about a bus name.
struct comm_center_data : json_record<comm_center_data> {
  int32_t type = 0;
  std::string cmd;
  std::string data;
  static constexpr auto fields() {
    return field_list(field("type", &comm_center_data::type), field("cmd", &comm_center_data::cmd),
                      field("data", &comm_center_data::data));
  }
};

}  // namespace framework
