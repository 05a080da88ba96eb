/*
 * Builds the network settings a session shares and applies them to each libcurl easy handle.
 * MakeNetworkSettings takes the proxy as given, an extra CA bundle and two time windows from the
 * environment, each checked against a range or else the build's value. ApplyNetworkOptions then
 * sets protocols, redirects, certificate checks, time-outs and the bundle hook on a transfer. The
 * remaining functions read a finished transfer's code for the log, for a refused redirect and for
 * retry decisions.
 */
#include "engine/network_options.h"

#include <openssl/ssl.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "engine/host_services.h"
#include "platform/ascii_case.h"

#ifndef ORBWELD_ENGINE_SERVER_PATIENCE_SECONDS
#error "the build sets ORBWELD_ENGINE_SERVER_PATIENCE_SECONDS"
#endif
#ifndef ORBWELD_ENGINE_LOW_SPEED_SECONDS
#error "the build sets ORBWELD_ENGINE_LOW_SPEED_SECONDS"
#endif

namespace engine {
namespace {

// The upper bound of either window from the environment, one day in seconds; a larger value falls
// back to the build's.
constexpr int64_t kMaxWindowSeconds = 86400;

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 8;

// Called by libcurl while it sets up a transfer's TLS context; user_data is the settings given
// with CURLOPT_SSL_CTX_DATA. A bundle that cannot be loaded fails the transfer.
CURLcode AddCaBundle(CURL*, void* ssl_context, void* user_data) {
  const auto* settings = static_cast<const NetworkSettings*>(user_data);
  auto* context = static_cast<SSL_CTX*>(ssl_context);
  if (SSL_CTX_load_verify_locations(context, settings->ca_bundle.c_str(), nullptr) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

bool StartsWithHttps(std::string_view url) {
  return platform::StartsWithIgnoringAsciiCase(url, "https://");
}

// Whole seconds from `least` to kMaxWindowSeconds named by `variable`, else
// `built`.
SteadyClock::duration SecondsFromEnvironment(const char* variable, SteadyClock::duration built, int64_t least) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == 0) return built;
  const std::string_view value(text);
  int64_t seconds = -1;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // The whole text must be a number: "30" gives 30 s, "30s" stops before the end and "-5" falls
  // below any least, so both keep the build's value.
  if (error != std::errc() || end != value.data() + value.size() || seconds < least || seconds > kMaxWindowSeconds) {
    LogError(std::string(variable) + " is not a number of seconds from " + std::to_string(least) + " to " +
             std::to_string(kMaxWindowSeconds) + "; the build's " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(built).count()) + " s hold");
    return built;
  }
  return std::chrono::seconds(seconds);
}

}  // namespace

SteadyClock::duration BuiltServerPatience() { return std::chrono::seconds(ORBWELD_ENGINE_SERVER_PATIENCE_SECONDS); }

SteadyClock::duration BuiltLowSpeedWindow() { return std::chrono::seconds(ORBWELD_ENGINE_LOW_SPEED_SECONDS); }

NetworkSettings MakeNetworkSettings(const std::string& proxy) {
  NetworkSettings settings;
  settings.proxy = proxy;
  // An empty variable gives an empty bundle, which ApplyNetworkOptions treats as none.
  if (const char* bundle = std::getenv(kCaBundleVariable)) settings.ca_bundle = bundle;
  settings.server_patience = SecondsFromEnvironment(kServerPatienceVariable, BuiltServerPatience(), 0);
  // Patience may be 0, but the low-speed window must be at least 1 s.
  settings.low_speed_window = SecondsFromEnvironment(kLowSpeedWindowVariable, BuiltLowSpeedWindow(), 1);
  return settings;
}

void ApplyNetworkOptions(CURL* easy, const NetworkSettings& settings, const std::string& url, char* error_buffer) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Whoever is on the path of a plain answer would choose what is installed:
  // what was asked over https is never given up for less.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, StartsWithHttps(url) ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // Value 2 makes libcurl check that the certificate names the host.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // No low-speed limit of libcurl's: it would count the time a transfer is
  // held for our own limit, a pause or a full pool. Each caller judges the
  // pace of its transfers (transfer_pace.h).
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  // libcurl writes a detailed message here; the buffer must hold CURL_ERROR_SIZE bytes and outlive
  // the transfer.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  if (!settings.proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.c_str());
  if (!settings.ca_bundle.empty()) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, AddCaBundle);
    // The address of `settings` becomes AddCaBundle's user_data, which is why the settings must
    // outlive the transfer.
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &settings);
  }
}

std::string FailureReason(const NetworkSettings& settings, CURLcode code, const char* error_buffer) {
  // With a proxy the detailed buffer is skipped because it may name the proxy; an empty buffer
  // also falls back to the code's general text.
  if (settings.proxy.empty() && error_buffer != nullptr && error_buffer[0] != 0) return error_buffer;
  return curl_easy_strerror(code);
}

std::string RefusedRedirect(CURL* easy, CURLcode code) {
  // A refused redirect ends as CURLE_UNSUPPORTED_PROTOCOL: an https request answered with 302 to
  // an http address gives that code and status 302.
  if (code != CURLE_UNSUPPORTED_PROTOCOL) return {};
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // Without a 3xx answer the code came from something other than a redirect, so "" is returned.
  if (status < 300 || status > 399) return {};
  // libcurl has taken the redirect's address as the transfer's own, and
  // refused to go there.
  const char* target = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &target);
  return target != nullptr ? target : "";
}

bool IsTransientFailure(CURLcode code, long status) {
  switch (code) {
    case CURLE_HTTP_RETURNED_ERROR:
      // The status counts only for an HTTP error answer: 404 is final, while 408, 429 and 503 may
      // be retried.
      return status == 408 || status == 429 || (status >= 500 && status <= 599);
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

bool IsConnectionFailure(CURLcode code) {
  // A subset of the transient codes: those where no server answered at all.
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
}

}  // namespace engine
