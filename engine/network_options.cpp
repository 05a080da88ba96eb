#include "engine/network_options.h"

#include <openssl/ssl.h>

#include <cstdlib>

namespace engine {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
// A transfer slower than 1 byte/s for this long is given up (and retried).
// Paused transfers are not held to it.
constexpr long kLowSpeedSeconds = 60;
constexpr long kMaxRedirects = 8;

CURLcode AddCaBundle(CURL*, void* ssl_context, void* user_data) {
  const auto* settings = static_cast<const NetworkSettings*>(user_data);
  auto* context = static_cast<SSL_CTX*>(ssl_context);
  if (SSL_CTX_load_verify_locations(context, settings->ca_bundle.c_str(), nullptr) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

}  // namespace

NetworkSettings MakeNetworkSettings(const std::string& proxy) {
  NetworkSettings settings;
  settings.proxy = proxy;
  if (const char* bundle = std::getenv(kCaBundleVariable)) settings.ca_bundle = bundle;
  return settings;
}

void ApplyNetworkOptions(CURL* easy, const NetworkSettings& settings, char* error_buffer) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  if (!settings.proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, settings.proxy.c_str());
  if (!settings.ca_bundle.empty()) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, AddCaBundle);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &settings);
  }
}

std::string FailureReason(const NetworkSettings& settings, CURLcode code, const char* error_buffer) {
  if (settings.proxy.empty() && error_buffer != nullptr && error_buffer[0] != 0) return error_buffer;
  return curl_easy_strerror(code);
}

bool IsTransientFailure(CURLcode code, long status) {
  switch (code) {
    case CURLE_HTTP_RETURNED_ERROR:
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

}  // namespace engine
