#include "app/services/quilldrop_qos.h"

#include "framework/log/logger.h"

namespace app {

namespace {
const framework::Logger g_qos_log("QuilldropQos");
}

void QuilldropQos::Init(int, const std::string&, const std::string&, const std::string&) {
  g_qos_log.Error("[QuilldropQos::Init]the event-report service is not available in this build");
}

void QuilldropQos::RequestUA(const std::string&, const std::string&) {}

void QuilldropQos::OnReportData(const std::shared_ptr<i_service_data_report>& report) {
  if (report) {
    g_qos_log.LogE("[QuilldropQos::OnReportData]not sent, no report service in this build: action:%s, ext:%s",
                   report->action, report->ext_content);
  }
}

}  // namespace app
