/*
 * Turns the publisher's arguments into PublisherOptions. A table maps each option name to a setter
 * that checks and stores the argument after it; the loop looks up each name, hands it the next
 * argument and skips over it. Only after every argument is read do the checks that involve several
 * options run: distinct paths, TLS files given together, redirect faults that have a target, and
 * the game's size. The first failure stops parsing and fills `why`.
 */
#include "tools/publisher/publisher_options.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>

namespace publisher {
namespace {

// Bounds that keep the tool's memory and start-up time sensible: compressed
// files are held in memory, every file is hashed at start-up.
constexpr uint64_t kMaxFiles = 100000;
// This limit applies to the compressed and mixed stores; a plain store may reach kMaxGameBytes.
constexpr uint64_t kMaxCompressedBytes = uint64_t{4} << 30;
constexpr uint64_t kMaxGameBytes = uint64_t{64} << 30;

// Accepts only a plain decimal number that fills the whole text, with no sign, spaces or trailing
// characters; a value that overflows 64 bits makes from_chars report an error.
bool ParseNumber(const std::string& text, uint64_t& out) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  return !text.empty() && error == std::errc() && stop == end;
}

// Example: "10,20" gives {10, 20}; "1,,2", ",5" and "5," fail on their empty item. On failure
// `out` keeps the numbers read before the bad one.
bool ParseNumberList(const std::string& text, std::vector<uint64_t>& out) {
  out.clear();
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    uint64_t value = 0;
    if (!ParseNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), value)) {
      return false;
    }
    out.push_back(value);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Refuses path separators, control characters and DEL, as well as the names "." and "..".
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// A service path must be longer than "/", stay off the server's /files/, /control and /requests
// routes, and contain no character that a route pattern would read as a regular expression.
bool IsServicePath(const std::string& path) {
  return path.size() > 1 && path.front() == '/' && path.rfind("/files/", 0) != 0 && path != "/control" &&
         path != "/requests" && path.find_first_of("?#.*+()[]{}\\^$| ") == std::string::npos;
}

// When explicit sizes are given, total_bytes and file_count are ignored and the sizes are summed.
// A sum that would pass kMaxGameBytes is set to kMaxGameBytes + 1. For example, 60 GiB and then 10
// GiB gives 64 GiB + 1, which fails even the plain limit.
bool CheckGame(const DemoGameSettings& game, std::string& why) {
  const std::vector<uint64_t>& sizes = game.file_sizes;
  uint64_t total = sizes.empty() ? game.total_bytes : 0;
  for (uint64_t size : sizes) {
    total = size > kMaxGameBytes - total ? kMaxGameBytes + 1 : total + size;
  }
  // Only --files is bounded while it is parsed; the length of a --file-sizes list is checked here.
  const uint64_t count = sizes.empty() ? game.file_count : sizes.size();
  const uint64_t limit = game.store == StoreMode::kPlain ? kMaxGameBytes : kMaxCompressedBytes;
  if (count > kMaxFiles || total > limit) {
    why = "the game is too large for this tool: at most " + std::to_string(kMaxFiles) + " files and " +
          std::to_string(limit) + " bytes";
    return false;
  }
  if (!IsPlainFileName(game.launcher_name)) {
    why = "the launcher name must be a plain file name";
    return false;
  }
  return true;
}

}  // namespace

// Every setter returns false for a bad value, and the loop then reports that value. Giving an
// option twice keeps the later value, except --fault, which adds one more rule each time.
bool ParsePublisherOptions(const std::vector<std::string>& arguments, PublisherOptions& options, std::string& why) {
  uint64_t number = 0;
  // Each setter made here writes into its own target, and `number` is only scratch space. A value
  // is stored only if it parses and is no more than `max`.
  auto number_into = [&](uint64_t& out, uint64_t max) {
    return [&out, max, &number](const std::string& value) {
      if (!ParseNumber(value, number) || number > max) return false;
      out = number;
      return true;
    };
  };
  // Port and branch are parsed as 64-bit numbers within their bounds and narrowed after the loop;
  // a port of 0 asks for any free port.
  uint64_t port = 0;
  uint64_t branch = 1;
  std::map<std::string, std::function<bool(const std::string&)>> takes_value = {
      {"--port", number_into(port, 65535)},
      {"--repository-path",
       [&](const std::string& v) { return IsServicePath(v) && (options.server.repository_path = v, true); }},
      {"--report-path",
       [&](const std::string& v) { return IsServicePath(v) && (options.server.report_path = v, true); }},
      {"--long-code", [&](const std::string& v) { return options.server.long_code = v, true; }},
      {"--game-id", number_into(options.server.identity.game_id, std::numeric_limits<uint64_t>::max())},
      {"--branch-id", number_into(branch, std::numeric_limits<int32_t>::max())},
      {"--version-id", [&](const std::string& v) { return options.server.identity.version_id = v, true; }},
      {"--seed", number_into(options.game.seed, std::numeric_limits<uint64_t>::max())},
      {"--files", number_into(options.game.file_count, kMaxFiles)},
      {"--total-bytes", number_into(options.game.total_bytes, kMaxGameBytes)},
      {"--file-sizes", [&](const std::string& v) { return ParseNumberList(v, options.game.file_sizes); }},
      {"--store",
       [&](const std::string& v) {
         static const std::map<std::string, StoreMode> kModes = {
             {"plain", StoreMode::kPlain}, {"compressed", StoreMode::kCompressed}, {"mixed", StoreMode::kMixed}};
         const auto found = kModes.find(v);
         return found != kModes.end() && (options.game.store = found->second, true);
       }},
      {"--launcher-name", [&](const std::string& v) { return options.game.launcher_name = v, true; }},
      {"--launcher-program", [&](const std::string& v) { return options.game.launcher_program = v, true; }},
      {"--tls-cert", [&](const std::string& v) { return options.server.tls_certificate = v, true; }},
      {"--tls-key", [&](const std::string& v) { return options.server.tls_key = v, true; }},
      {"--repository-delays",
       [&](const std::string& v) { return ParseNumberList(v, options.server.repository_delays_ms); }},
      {"--redirect-to",
       [&](const std::string& v) {
         // The scheme prefix is tested first, so `v` is never empty when back() is called. The
         // missing final '/' matters because the Location header is this target followed by the
         // request target, which starts with '/'.
         return (v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0) && v.back() != '/' &&
                (options.server.redirect_target = v, true);
       }},
      {"--fault",
       [&](const std::string& v) {
         FaultRule rule;
         std::string fault_why;
         // The rule parser's own reason is dropped; the loop reports only that the option needs a
         // valid value.
         if (!ParseFaultOption(v, rule, fault_why)) return false;
         options.server.faults.push_back(std::move(rule));
         return true;
       }},
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // Parsing goes on after --help, so an unknown option later on still fails the whole command
    // line.
    if (name == "--help") {
      options.help = true;
      continue;
    }
    const auto option = takes_value.find(name);
    if (option == takes_value.end()) {
      why = "unknown option " + name;
      return false;
    }
    // Each option needs the argument after it; if it is the last argument, it has no value.
    if (i + 1 == arguments.size() || !option->second(arguments[i + 1])) {
      why = "option " + name + " needs a valid value";
      return false;
    }
    ++i;
  }
  // Both casts keep the value, because the setters bounded the port to 65535 and the branch to the
  // int32_t maximum.
  options.server.port = static_cast<int>(port);
  options.server.identity.branch_id = static_cast<int32_t>(branch);
  // Both are registered as POST routes, so one path cannot stand for both.
  if (options.server.report_path == options.server.repository_path) {
    why = "--report-path and --repository-path must differ";
    return false;
  }
  if (options.server.tls_certificate.empty() != options.server.tls_key.empty()) {
    why = "--tls-cert and --tls-key go together";
    return false;
  }
  // Redirect faults are checked here so that the failure comes before any game is built; the
  // server repeats this check in Start.
  if (!FaultsFitSettings(options.server.faults, options.server, why)) return false;
  return CheckGame(options.game, why);
}

std::string PublisherUsage() {
  return "usage: orbweld-publisher [--port N] [--repository-path PATH] [--report-path PATH]\n"
         "         [--long-code TEXT] [--game-id N] [--branch-id N]\n"
         "         [--version-id TEXT] [--seed N] [--files N] [--total-bytes N] [--file-sizes A,B,...]\n"
         "         [--store plain|compressed|mixed] [--launcher-name NAME] [--launcher-program PATH]\n"
         "         [--tls-cert FILE --tls-key FILE] [--redirect-to URL]\n"
         "         [--fault KIND[,VALUE[,COUNT[,PATH]]]]...\n"
         "         [--repository-delays MS,MS,...]\n"
         "Serves a deterministic demo game, event reports and the short-link lookup on\n"
         "127.0.0.1; the first line on stdout is \"listening 127.0.0.1:PORT\", then the\n"
         "repository, report and short-link addresses. Fault kinds: status, cut,\n"
         "corrupt, stall, drip, throttle, outage, redirect.\n";
}

}  // namespace publisher
