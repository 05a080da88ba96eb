// Runs the completion stage once in a process of its own (silent mode is
// decided once per process) and prints what happened:
//   completed_stage_probe <folder> <LaunchShouldSure> <launcher broken 0|1> <arguments...>
// The launcher is a script in <folder>/game/bin that notes each run.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/stages/stage_completed.h"
#include "app/wrenly_manager.h"
#include "kit/window/x11_display.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string folder = argv[1];
  setenv("ORBWELD_STATE_DIR", (folder + "/state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  kit::SetHeadless(true);
  std::vector<std::string> arguments{"prog"};
  for (int i = 4; i < argc; ++i) arguments.push_back(argv[i]);
  app::SetCommandLineArguments(arguments);

  std::filesystem::create_directories(folder + "/game/bin");
  const std::string launcher = folder + "/game/bin/launcher";
  std::ofstream(launcher) << "#!/bin/sh\npwd >> \"$0.runs\"\n";
  chmod(launcher.c_str(), std::string(argv[3]) == "1" ? 0644 : 0755);
  std::ofstream(folder + "/Quilldrop.xml") << "<?xml version=\"1.0\"?>\n<Quilldrop><UISetting><LaunchShouldSure>"
                                           << argv[2] << "</LaunchShouldSure></UISetting></Quilldrop>\n";

  auto manager = std::make_shared<app::WrenlyManager>();
  if (!manager->Initialize(false)) return 3;
  {
    app::StageCompleted stage(manager.get());
    stage.SetFile(folder + "/Quilldrop.xml", false);
    stage.Init();
    stage.install_path = folder + "/game";
    stage.launcher_path = launcher;
    stage.run();
  }
  bool quit = false;
  platform::Message message;
  while (platform::PeekMessage(message, platform::PeekMode::kRemove)) {
    if (message.message == platform::kQuitMessage) quit = true;
  }
  for (int i = 0; i < 100 && !std::filesystem::exists(launcher + ".runs"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("launched=%d\n", std::filesystem::exists(launcher + ".runs") ? 1 : 0);
  std::printf("quit=%d\n", quit ? 1 : 0);
  std::printf("exit_code=%d\n", manager->exit_code_);
  return 0;
}
