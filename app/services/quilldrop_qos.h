#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/repo_messages.h"
#include "app/services/report_messages.h"
#include "framework/bus/control_base.h"
#include "framework/http/http_res.h"
#include "framework/log/logger.h"
#include "framework/threading/lifetime_token.h"

namespace app {

// The event-report service: completes the event reports of the program's
// components with the identity of this installation and program, and sends
// them to the report endpoint; also runs the short-link lookup of the promote
// id. Lives on the UI thread; only SendCrashReport runs on another.
class QuilldropQos : public std::enable_shared_from_this<QuilldropQos>, public framework::control_base {
 public:
  // Where the network card's address comes from; tests give their own.
  using HardwareAddressSource = std::function<std::vector<uint8_t>()>;

  QuilldropQos();
  ~QuilldropQos() override;
  QuilldropQos(const QuilldropQos&) = delete;
  QuilldropQos& operator=(const QuilldropQos&) = delete;

  // Once, from the manager's initialisation. True when the slot tables had
  // their sizes.
  bool Init(int business_id, const std::string& intl_game_id, const std::string& report_url,
            const std::string& short_link_url);
  // The short-link lookup of a promote id; nothing for an empty one.
  void RequestUA(const std::string& short_code, const std::string& game_id_text);
  void OnRequestUA(const std::string& short_code, const korlan_vexa::http_util::http_res& result);
  // Completes and sends one report.
  void OnReportData(std::shared_ptr<i_service_data_report> report);
  void OnRequstReportData(const korlan_vexa::http_util::http_res& result);
  void OnRepoInfoUpdate(std::shared_ptr<i_broadcast_repo_info_update> message);

  // Builds, on the UI thread, the crash report that SendCrashReport completes:
  // called by Init, after each repository update and once the manager knows
  // its promote id.
  void PrepareCrashReport();
  // From the crash hand-off's thread: the prepared crash report with
  // "crash_info" `text`, sent without waiting for an answer, then logged as
  // OnReportData logs a report. Reads nothing but the prepared report.
  void SendCrashReport(const std::string& text) const;

  std::string GetInstallGuid();
  std::string ReadInstallGuid() const;
  void WriteInstallGuid(const std::string& guid) const;
  // The lower-case MD5 of the network card's address in upper-case hex, kept
  // once one was found; empty while no card has a usable address.
  std::string GetMacAddress();
  bool FillReportSlots();

  // The install GUID file; empty when the user's configuration folder is unknown.
  static std::string InstallGuidPath();
  void SetHardwareAddressSourceForTesting(HardwareAddressSource source) { address_source_ = std::move(source); }

 private:
  struct CrashReport;
  // Completes `report` in place and returns the body to send.
  std::string CompleteReport(i_service_data_report& report, const std::string& promote_id);
  // The promote id for reports: the record's, else the game information's.
  std::string ReportPromoteId() const;

  framework::Logger logger_{"QuilldropQos"};
  std::vector<int32_t> int_slots_;
  std::vector<std::string> text_slots_;
  uint32_t version_hi_ = 0;
  uint32_t version_lo_ = 0;
  int32_t business_id_ = 0;
  std::string install_guid_;
  std::string client_version_;
  uint64_t report_game_id_ = 0;
  uint64_t repo_game_id_ = 0;
  std::string report_url_;
  std::string short_link_url_;
  std::string repo_promote_id_;
  std::string repo_version_id_;
  int32_t repo_branch_id_ = 0;
  std::unique_ptr<uint8_t[]> legacy_block_;
  std::string mac_id_cache_;
  HardwareAddressSource address_source_;
  // The crash thread reads the newest prepared report through this pointer;
  // every report prepared stays alive until the service goes, since the crash
  // thread may still hold an older one.
  std::atomic<const CrashReport*> crash_report_{nullptr};
  std::vector<std::unique_ptr<const CrashReport>> prepared_crash_reports_;
  framework::LifetimeToken lifetime_;  // last member: completions check it first
};

}  // namespace app
