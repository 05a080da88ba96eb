#pragma once

#include <memory>
#include <string>

#include "app/exit_status.h"
#include "app/manager_factory.h"

namespace app {

// The caption of the main window, by which a second start finds the first.
inline constexpr const char* kMainWindowCaption = "Orbweld Downloader";
// The name that makes the program a single instance per user.
inline constexpr const char* kSingleInstanceMutexName = "626A5DEA-C74B-4476-8693-191DEF4DE81E";

// The program from start-up to shut-down: single instance, firewall
// exception, skins and language, the manager and its message loop. Returns
// the manager's exit code (0 for a second start) and the termination signal
// that ended the run, if one did. A null factory takes the program's own
// stages and main window.
RunEnd RunDownloader(int argc, char** argv, std::unique_ptr<ManagerFactory> factory);

// The skin folder "res" beside the executable when debug mode is on and the
// folder exists; otherwise the empty text.
std::string GetDebugResFolder();

}  // namespace app
