// The local publisher: serves the repository information, a demo game's
// files, the event-report endpoint and the short-link lookup on 127.0.0.1
// until SIGINT or SIGTERM.
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/publisher/demo_game.h"
#include "tools/publisher/publisher_options.h"
#include "tools/publisher/publisher_server.h"
#include "tools/publisher/short_link_endpoint.h"

namespace {

// Only RequestStop sets this; main checks it every 50 ms and then stops the server.
std::atomic<bool> g_stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the flag");

void RequestStop(int) { g_stop_requested = true; }

}  // namespace

int main(int argc, char** argv) {
  publisher::PublisherOptions options;
  // This default is set before parsing, so --launcher-program replaces it.
  options.game.launcher_program = ORBWELD_DEMO_LAUNCHER_PATH;
  std::string why;
  // Exit status 2 means the command line was refused; 1 means the game could not be built or the
  // server could not start.
  if (!publisher::ParsePublisherOptions(std::vector<std::string>(argv + 1, argv + argc), options, why)) {
    std::cerr << "orbweld-publisher: " << why << "\n" << publisher::PublisherUsage();
    return 2;
  }
  if (options.help) {
    std::cout << publisher::PublisherUsage();
    return 0;
  }
  publisher::DemoGame game;
  if (!publisher::BuildDemoGame(options.game, game, why)) {
    std::cerr << "orbweld-publisher: " << why << "\n";
    return 1;
  }
  // The handlers are installed before Start, so a signal at any later point ends the polling loop
  // below.
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  publisher::PublisherServer server(std::move(game), options.server);
  if (!server.Start(why)) {
    std::cerr << "orbweld-publisher: " << why << "\n";
    return 1;
  }
  // std::endl flushes, so a process that reads stdout sees all four lines at once, with the
  // listening line first.
  std::cout << "listening 127.0.0.1:" << server.port() << "\n"
            << "repository " << server.base_url() << options.server.repository_path << "\n"
            << "report " << server.base_url() << options.server.report_path << "\n"
            << "short-link " << server.base_url() << publisher::kShortLinkPath << std::endl;
  while (!g_stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Joins the server's threads, including any outage thread, before main returns.
  server.Stop();
  std::cerr << "orbweld-publisher: stopped\n";
  return 0;
}
