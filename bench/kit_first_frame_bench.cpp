// From process start to the first painted frame of a skinned window of about
// 40 controls, on the current X display (run it under tests/kit/run_under_xvfb.sh).
//
//   kit_first_frame_bench [runs]
//
// Starts itself `runs` times as a child; each child builds the window from the
// kit's test skin, shows it, and reports its resident memory once the first
// frame is on the display. Prints the median and extremes of both.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kit/controls/list.h"
#include "kit/paint_manager.h"
#include "kit/window/native_window.h"
#include "kit/window/window_wnd.h"
#include "kit/window/x11_display.h"
#include "platform/message_queue.h"

namespace {

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

class BenchWindow : public kit::CWindowWnd {
 public:
  bool painted = false;

 protected:
  std::string_view GetWindowClassName() const override { return "KitBenchWindow"; }
  kit::LResult HandleMessage(kit::MessageId message, kit::WParam wparam, kit::LParam lparam) override {
    if (message == platform::kCreateMessage) {
      resources_.UseFolder(ORBWELD_SOURCE_DIR "/tests/kit/skin");
      manager_.Init(GetHWND());
      manager_.SetResources(&resources_);
      if (!manager_.LoadSkin("UITestWindow.xml")) return -1;
      auto* list = dynamic_cast<kit::CListExUI*>(manager_.FindControl("QLCList"));
      for (int i = 0; i < 2; ++i) list->Add(manager_.BuildControl("QLCListItem.xml"));
      return 0;
    }
    kit::LResult result = 0;
    if (manager_.MessageHandler(message, wparam, lparam, result)) return result;
    return CWindowWnd::HandleMessage(message, wparam, lparam);
  }

 private:
  kit::Resources resources_;
  kit::CPaintManagerUI manager_;
};

int RunChild() {
  if (kit::IsHeadless()) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  BenchWindow window;
  // Frames painted before the map reach no screen: the first one the server has drawn counts.
  // It is drawn while GetMessage handles the Expose after the map, inside its wait, so
  // the listener posts the quit: a flag alone would not end that wait.
  kit::CallWhenFirstFrameShown([&window] {
    window.painted = true;
    platform::PostQuitMessage(0);
  });
  if (window.Create(nullptr, "Orbweld Downloader", 0, 0, 0, 0, 400, 340) == nullptr) return 3;
  window.CenterWindow();
  window.ShowWindow(true, true);
  platform::Message message;
  while (platform::GetMessage(message) != 0) platform::DispatchMessage(message);
  if (!window.painted) return 4;
  std::printf("%ld\n", ResidentKilobytes());
  std::fflush(stdout);
  return 0;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return RunChild();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  std::vector<double> milliseconds;
  std::vector<long> resident;
  for (int i = 0; i < runs; ++i) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return 1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipe_ends[1], STDOUT_FILENO);
      close(pipe_ends[0]);
      execl("/proc/self/exe", argv[0], "--child", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_ends[1]);
    char buffer[64] = {};
    const ssize_t length = read(pipe_ends[0], buffer, sizeof(buffer) - 1);
    const auto end = std::chrono::steady_clock::now();
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (length <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "run %d failed (no display?)\n", i);
      return 1;
    }
    milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    resident.push_back(std::atol(buffer));
  }
  std::printf("first painted frame of a ~40-control skinned window, %d runs\n", runs);
  std::printf("  time from process start: median %.1f ms (min %.1f, max %.1f)\n", Median(milliseconds),
              *std::min_element(milliseconds.begin(), milliseconds.end()),
              *std::max_element(milliseconds.begin(), milliseconds.end()));
  std::printf("  resident memory then:    median %.1f MB (max %.1f)\n", Median(resident) / 1024.0,
              *std::max_element(resident.begin(), resident.end()) / 1024.0);
  return 0;
}
