#pragma once

#include <curl/curl.h>

#include <string>

// What every transfer of a session shares: http and https only (redirects
// too), certificate verification on, the block's proxy, time-outs, and an
// extra CA bundle named by an environment variable only the engine reads.
namespace engine {

// The environment variable naming a PEM file of CA certificates trusted in
// addition to the system's.
inline constexpr const char kCaBundleVariable[] = "ORBWELD_ENGINE_CA_BUNDLE";

struct NetworkSettings {
  std::string proxy;      // "" for none; never logged
  std::string ca_bundle;  // "" for none
};

// The settings of a new session: the proxy as given, the CA bundle from the
// environment.
NetworkSettings MakeNetworkSettings(const std::string& proxy);

// Sets the shared options on `easy`. `settings` must outlive the transfer.
void ApplyNetworkOptions(CURL* easy, const NetworkSettings& settings, char* error_buffer);

// The reason of a failed transfer for the log. libcurl's detailed message may
// name the proxy, which is never logged; with a proxy only the code's general
// text is given.
std::string FailureReason(const NetworkSettings& settings, CURLcode code, const char* error_buffer);

// Whether a transfer that ended with `code` (and HTTP status `status` when
// the code says the server answered with a failure) may succeed when tried
// again: connection failures, time-outs, cut transfers, 408, 429 and 5xx.
bool IsTransientFailure(CURLcode code, long status);

}  // namespace engine
