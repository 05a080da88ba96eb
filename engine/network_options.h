#pragma once

#include <curl/curl.h>

#include <string>

#include "engine/session_control.h"

// What every transfer of a session shares: http and https only (redirects
// too, and from https only to https), certificate verification on, the
// block's proxy, time-outs, an extra CA bundle, the patience with a server
// that cannot be reached (server_health.h) and the low-speed window of a
// transfer (transfer_pace.h), the last three named by environment variables
// only the engine reads.
namespace engine {

// The environment variable naming a PEM file of CA certificates trusted in
// addition to the system's.
inline constexpr const char kCaBundleVariable[] = "ORBWELD_ENGINE_CA_BUNDLE";
// The environment variable that replaces the build's patience window: whole
// seconds, 0 to 86400.
inline constexpr const char kServerPatienceVariable[] = "ORBWELD_ENGINE_SERVER_PATIENCE_SECONDS";
// The environment variable that replaces the build's low-speed window: whole
// seconds, 1 to 86400.
inline constexpr const char kLowSpeedWindowVariable[] = "ORBWELD_ENGINE_LOW_SPEED_SECONDS";

struct NetworkSettings {
  std::string proxy;      // "" for none; never logged
  std::string ca_bundle;  // "" for none
  SteadyClock::duration server_patience{};
  SteadyClock::duration low_speed_window{};
};

// The settings of a new session: the proxy as given, the CA bundle, the
// patience and the low-speed window from the environment (the last two else
// from the build).
NetworkSettings MakeNetworkSettings(const std::string& proxy);

// The build's patience window (ORBWELD_ENGINE_SERVER_PATIENCE_SECONDS).
SteadyClock::duration BuiltServerPatience();
// The build's low-speed window (ORBWELD_ENGINE_LOW_SPEED_SECONDS).
SteadyClock::duration BuiltLowSpeedWindow();

// Sets the shared options and the address on `easy`; a request that starts
// with https is redirected only to https. `settings` and `url` must outlive
// the transfer.
void ApplyNetworkOptions(CURL* easy, const NetworkSettings& settings, const std::string& url, char* error_buffer);

// The address a transfer that ended with `code` was redirected to when the
// redirect was refused (its scheme not allowed); "" when it was not.
std::string RefusedRedirect(CURL* easy, CURLcode code);

// The reason of a failed transfer for the log. libcurl's detailed message may
// name the proxy, which is never logged; with a proxy only the code's general
// text is given.
std::string FailureReason(const NetworkSettings& settings, CURLcode code, const char* error_buffer);

// Whether a transfer that ended with `code` (and HTTP status `status` when
// the code says the server answered with a failure) may succeed when tried
// again: connection failures, time-outs, cut transfers, 408, 429 and 5xx.
bool IsTransientFailure(CURLcode code, long status);

// Whether a transfer that ended with `code` never reached its server (no
// connection): a failure of the server's, whatever other transfers get.
bool IsConnectionFailure(CURLcode code);

}  // namespace engine
