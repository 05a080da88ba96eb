/*
 * Completes and posts data reports to the report endpoint and keeps a crash report ready. Init
 * reads the repository record over the bus, subscribes to its updates, registers the
 * i_service_data_report service and works out the install GUID, client version and report slots.
 * OnReportData adds ids, version, hashed adapter address and an ext object to every report and
 * posts it; OnRequestUA turns the short-link answer into an "intl_ua" report that goes the same
 * way. The crash report is published through an atomic pointer, so SendCrashReport only copies it
 * and adds "crash_info". Init must come first: it sets the URLs and versions the others use.
 */
#include "app/services/quilldrop_qos.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <json/value.h>

#include "app/run_at_startup.h"
#include "app/services/short_link.h"
#include "app/ui_language.h"
#include "framework/bus/comm_center.h"
#include "framework/crypto/md5.h"
#include "framework/http/http_util.h"
#include "framework/path/path_helpers.h"
#include "framework/reflection/json_text.h"
#include "framework/text/format.h"
#include "framework/text/text_units.h"
#include "platform/debug_output.h"
#include "platform/ini_file.h"
#include "platform/ini_writer.h"
#include "platform/known_folders.h"
#include "platform/network_adapter.h"
#include "platform/random_guid.h"

namespace app {

namespace {

// The sizes FillReportSlots requires before it writes its fixed indices.
constexpr size_t kIntSlots = 30;
constexpr size_t kTextSlots = 10;
constexpr size_t kLegacyBlockBytes = 512;
// A stored GUID is cut to one unit less than this, 1023 UTF-16 units.
constexpr size_t kGuidUnits = 1024;
constexpr char kGuidFile[] = "Corvanta/Halvex/Common.ini";
constexpr char kGuidSection[] = "QOS";
constexpr char kGuidKey[] = "GUID";
constexpr char kFromSrc[] = "Tallowbox";
constexpr char kAppId[] = "calloway_launcher_common";
// What the report endpoint and the short-link lookup answer is a line of
// JSON; a few KiB leave room for a server's error page.
constexpr size_t kMaxAnswerBytes = 16 * 1024;

// The leading decimal number of the configured id, blanks allowed before it.
// The default configuration leaves the id empty, which reads as 0.
bool ReadGameIdNumber(const std::string& text, uint64_t& number) {
  // "  42abc" gives 42 and true; "" or "abc" gives 0 and false.
  size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos == text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) {
    number = 0;
    return false;
  }
  // A number too large for 64 bits reads as the largest value, since strtoull clamps on overflow.
  number = std::strtoull(text.c_str() + pos, nullptr, 10);
  return true;
}

// Two digits per byte, high nibble first: {0x0A, 0xFF} gives "0AFF".
std::string UpperHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// memcpy writes the word in host byte order and needs no alignment at `offset`.
void PutWord(uint8_t* block, size_t offset, uint32_t word) { std::memcpy(block + offset, &word, sizeof(word)); }

bool FileExists(const std::string& path) {
  struct stat info {};
  // Any successful stat counts, a folder included.
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// A crash report completed in advance but for its "crash_info".
struct QuilldropQos::CrashReport {
  std::string url;
  i_service_data_report report;
  // The parsed ext_content, so a crash only has to add "crash_info" to a copy.
  Json::Value ext;
};

QuilldropQos::QuilldropQos()
    : int_slots_(kIntSlots, 0), text_slots_(kTextSlots), address_source_(platform::FirstAdapterHardwareAddress) {}

// The published pointer is cleared before the members, among them the prepared reports it points
// into, are destroyed.
QuilldropQos::~QuilldropQos() { crash_report_.store(nullptr, std::memory_order_release); }

bool QuilldropQos::Init(int business_id, const std::string& intl_game_id, const std::string& report_url,
                        const std::string& short_link_url) {
  // On false ReadGameIdNumber has already set report_game_id_ to 0.
  if (!ReadGameIdNumber(intl_game_id, report_game_id_)) {
    logger_.LogE("[QuilldropQos::Init]IntlGameID is not a decimal number: %s, 0 is used", intl_game_id);
  }
  auto repo = std::make_shared<i_service_get_repo_info>();
  framework::call_service(repo);
  // The record is read once here; later changes arrive through the broadcast subscribed below.
  repo_version_id_ = repo->repo_info.version_id;
  repo_branch_id_ = repo->repo_info.branch_id;
  repo_promote_id_ = repo->repo_info.promote_id;
  repo_game_id_ = repo->repo_info.game_id;
  subscribe_typed<i_broadcast_repo_info_update>(
      [this](std::shared_ptr<i_broadcast_repo_info_update> message) { OnRepoInfoUpdate(std::move(message)); });
  short_link_url_ = short_link_url;
  report_url_ = report_url;
  business_id_ = business_id;
  register_typed_service<i_service_data_report>(
      [this](std::shared_ptr<i_service_data_report> report) { OnReportData(std::move(report)); });

  legacy_block_ = std::make_unique<uint8_t[]>(kLegacyBlockBytes);  // zero-filled
  // A word 0, two empty 32-character UTF-16 texts, then the words 1, 2003, 0, 2.
  PutWord(legacy_block_.get(), 132, 1);
  // The offsets follow that layout: 4 + 2 × 32 × 2 = 132, then 136, 140 (left zero) and 144.
  PutWord(legacy_block_.get(), 136, 2003);
  PutWord(legacy_block_.get(), 144, 2);

  install_guid_ = GetInstallGuid();
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  framework::GetFileVersion(GetExePath(), major, minor, build, revision);
  client_version_ = framework::FormatBoundedUtf16(100, "%hu.%hu.%hu.%hu", major, minor, build, revision).text;
  version_hi_ = (static_cast<uint32_t>(major) << 16) | minor;
  version_lo_ = (static_cast<uint32_t>(build) << 16) | revision;
  // Comes after report_url_ and client_version_ are set, since the prepared report copies both.
  PrepareCrashReport();
  RequestUA("ssss", "111");
  // Init's result is only that of FillReportSlots; the failures above are logged or ignored.
  return FillReportSlots();
}

void QuilldropQos::OnRepoInfoUpdate(std::shared_ptr<i_broadcast_repo_info_update> message) {
  if (!message) return;
  repo_game_id_ = message->repo_info.game_id;
  repo_version_id_ = message->repo_info.version_id;
  repo_branch_id_ = message->repo_info.branch_id;
  repo_promote_id_ = message->repo_info.promote_id;
  // Rebuilt so that a later crash carries the new ids.
  PrepareCrashReport();
}

std::string QuilldropQos::ReportPromoteId() const {
  // The record's promote id wins; the manager's is asked for only when the record has none.
  if (!repo_promote_id_.empty()) return repo_promote_id_;
  // The record was first filled before the manager derived its promote id.
  auto info = std::make_shared<i_service_get_wrenly_game_info>();
  framework::call_service(info);
  return info->promote_id;
}

std::string QuilldropQos::CompleteReport(i_service_data_report& report, const std::string& promote_id) {
  report.app_id = kAppId;
  // The top-level game_id is the number from the configured id, while ext's game_id is the
  // repository record's.
  report.game_id = report_game_id_;
  report.client_type = kFromSrc;
  report.client_version = client_version_;
  report.mac_id = GetMacAddress();
  Json::Value ext;
  // Members of an object already in ext_content are kept and the ones set below are overwritten;
  // anything that is not an object is dropped.
  if (!framework::parse_json_text(report.ext_content.c_str(), ext) || !ext.isObject()) {
    ext = Json::Value(Json::objectValue);
  }
  ext["branch_id"] = std::to_string(repo_branch_id_);
  ext["game_id"] = std::to_string(repo_game_id_);
  ext["version_id"] = repo_version_id_;
  ext["app_version"] = client_version_;
  ext["promote_id"] = promote_id;
  ext["locale_id"] = static_cast<Json::UInt>(UserDefaultUiLanguageId());
  report.ext_content = framework::write_compact_json(ext);
  report.head.from_src = kFromSrc;
  std::string body;
  return report.to_string(body);
}

void QuilldropQos::OnReportData(std::shared_ptr<i_service_data_report> report) {
  if (!report) return;
  const std::string body = CompleteReport(*report, ReportPromoteId());
  logger_.LogT("[QuilldropQos]OnReportData data=%s", body);
  korlan_vexa::http_util::post_json(
      report_url_, body, kMaxAnswerBytes,
      [this](const korlan_vexa::http_util::http_res& result) { OnRequstReportData(result); }, lifetime_);
  const CrashReport* prepared = crash_report_.load(std::memory_order_relaxed);
  // The adapter address may still have been unknown when the crash report was prepared; once
  // GetMacAddress has cached one, the report is rebuilt to carry it.
  if (prepared != nullptr && prepared->report.mac_id != mac_id_cache_) PrepareCrashReport();
}

void QuilldropQos::OnRequstReportData(const korlan_vexa::http_util::http_res& result) {
  logger_.LogT("[QuilldropQos]OnRequstReportData http_code=%d, rep=%s", result.http_code, result.body);
  // Only the body of a 200 answer goes to debug output.
  if (result.http_code == 200) platform::WriteDebugOutput(result.body);
}

void QuilldropQos::PrepareCrashReport() {
  auto prepared = std::make_unique<CrashReport>();
  prepared->url = report_url_;
  prepared->report.action = "crash";
  prepared->report.subaction = "main_process_crash";
  CompleteReport(prepared->report, ReportPromoteId());
  framework::parse_json_text(prepared->report.ext_content.c_str(), prepared->ext);
  // The release store pairs with the acquire load in SendCrashReport, so the crashing thread sees
  // a fully built report.
  crash_report_.store(prepared.get(), std::memory_order_release);
  // Every prepared report is kept until the object goes away, so a pointer another thread loaded
  // before a replacement stays valid; each update or address change adds one.
  prepared_crash_reports_.push_back(std::move(prepared));
}

void QuilldropQos::SendCrashReport(const std::string& text) const {
  const CrashReport* prepared = crash_report_.load(std::memory_order_acquire);
  if (prepared == nullptr) return;
  // Copies, so the prepared report stays as it is for a later crash.
  i_service_data_report report = prepared->report;
  Json::Value ext = prepared->ext;
  ext["crash_info"] = text;
  report.ext_content = framework::write_compact_json(ext);
  std::string body;
  report.to_string(body);
  korlan_vexa::http_util::PostJsonFromAnyThread(prepared->url, body, kMaxAnswerBytes);
  // Logged as every report is, but after it has left: the crashed thread may
  // hold the log's lock, and the report must not wait for it.
  logger_.LogT("[QuilldropQos]OnReportData data=%s", body);
}

void QuilldropQos::RequestUA(const std::string& short_code, const std::string& game_id_text) {
  // An empty short code sends no lookup and so no "intl_ua" report.
  if (short_code.empty()) return;
  korlan_vexa::http_util::post_json(
      ShortLinkRequestUrl(short_link_url_, game_id_text), ShortLinkRequestBody(short_code), kMaxAnswerBytes,
      [this, short_code](const korlan_vexa::http_util::http_res& result) { OnRequestUA(short_code, result); },
      lifetime_);
}

void QuilldropQos::OnRequestUA(const std::string& short_code, const korlan_vexa::http_util::http_res& result) {
  logger_.LogT("[QuilldropQos]OnRequestUA http_code=%d, rep=%s", result.http_code, result.body);
  Json::Value ext(Json::objectValue);
  // The report is sent even when the lookup failed; ShortLinkLongCode decides the value from the
  // code and the body.
  ext["long_code"] = ShortLinkLongCode(result.http_code, result.body);
  ext["short_code"] = short_code;
  auto report = std::make_shared<i_service_data_report>();
  report->action = "intl_ua";
  report->ext_content = framework::write_compact_json(ext);
  // Goes through the same completion and posting as reports that arrive over the bus.
  OnReportData(report);
}

std::string QuilldropQos::InstallGuidPath() {
  const std::string folder = platform::UserConfigFolder();
  // Empty when there is no configuration folder or it cannot be created; the callers then read
  // nothing and write nothing.
  if (folder.empty() || !framework::CreateDirRecursive(folder)) return {};
  return folder + "/" + kGuidFile;
}

std::string QuilldropQos::ReadInstallGuid() const {
  const std::string path = InstallGuidPath();
  if (!FileExists(path)) return {};
  return framework::CutToUtf16Units(platform::ReadProfileString(path, kGuidSection, kGuidKey, ""), kGuidUnits - 1);
}

void QuilldropQos::WriteInstallGuid(const std::string& guid) const {
  const std::string path = InstallGuidPath();
  if (path.empty()) return;
  // Creates the missing folders of the path before the profile write.
  if (!FileExists(path)) framework::CreateDirForPath(path.c_str());
  if (!platform::WriteProfileString(path, kGuidSection, kGuidKey, guid)) {
    logger_.LogE("[QuilldropQos::WriteInstallGuid]cannot write %s", path);
  }
}

std::string QuilldropQos::GetInstallGuid() {
  std::string guid = ReadInstallGuid();
  if (!guid.empty()) return guid;
  // A GUID that cannot be made becomes an empty text.
  guid = platform::NewBracedGuid().value_or("");
  // An empty value is written too, so that the next start tries again.
  WriteInstallGuid(guid);
  return guid;
}

std::string QuilldropQos::GetMacAddress() {
  // An empty cache means the adapter is looked up again on every call until one is found.
  if (!mac_id_cache_.empty()) return mac_id_cache_;
  const std::vector<uint8_t> address = address_source_ ? address_source_() : std::vector<uint8_t>();
  if (address.empty()) {
    platform::WriteDebugOutput("GetAdaptersInfo result is NULL!");
    return mac_id_cache_;
  }
  // The hash is taken over the uppercase hex text, not over the raw bytes.
  mac_id_cache_ = framework::Md5Hex(UpperHex(address));
  return mac_id_cache_;
}

bool QuilldropQos::FillReportSlots() {
  std::fill(int_slots_.begin(), int_slots_.end(), 0);
  std::fill(text_slots_.begin(), text_slots_.end(), std::string());
  // The sizes set by the constructor are checked before the fixed indices below are written.
  if (int_slots_.size() != kIntSlots || text_slots_.size() != kTextSlots) return false;
  int_slots_[0] = static_cast<int32_t>(version_hi_);
  int_slots_[1] = static_cast<int32_t>(version_lo_);
  int_slots_[4] = 2003;
  int_slots_[5] = 1000000;
  int_slots_[6] = business_id_;
  int_slots_[7] = 0;
  int_slots_[11] = 2;
  // Only the low byte is kept: a game id of 300 gives "44".
  text_slots_[2] = std::to_string(repo_game_id_ & 0xFF);
  text_slots_[6] = client_version_;
  text_slots_[7] = install_guid_;
  return true;
}

}  // namespace app
