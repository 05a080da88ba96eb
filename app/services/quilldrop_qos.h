#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/services/report_messages.h"
#include "framework/bus/control_base.h"

namespace app {

// The event-report service: completes event reports and sends them.
class QuilldropQos : public std::enable_shared_from_this<QuilldropQos>, public framework::control_base {
 public:
  QuilldropQos() = default;

  void Init(int business_id, const std::string& intl_game_id, const std::string& report_uri,
            const std::string& ua_report_uri);
  // The short-link lookup of the promote id.
  void RequestUA(const std::string& promote_id, const std::string& intl_game_id);
  // Completes and sends one report.
  void OnReportData(const std::shared_ptr<i_service_data_report>& report);
};

}  // namespace app
