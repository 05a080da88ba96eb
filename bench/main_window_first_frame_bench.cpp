// From exec to the first painted frame of the downloader's main window, and
// the downloader's resident memory then and once its start-up requests have
// been answered, side by side with a bare cairo and pango window drawing the
// same texts (bare_text_window). Both are started alternately, the same
// number of times, on the current X display (bench/run starts an Xvfb):
//
//   main_window_first_frame_bench [runs] [--baseline <build folder>]
//
// With --baseline the downloader of another build (an earlier version, built
// with the benchmarks) runs in the same rounds too, so that before and after
// are measured side by side under the same load.
//
// The downloader runs from a program folder laid out as the whole-run tests
// lay it out (tests/whole_run/support: program, res.zip, engine module and
// the files beside them, a plain Quilldrop.xml, the per-user folders in a
// temporary folder), against a local publisher serving a small game. Each
// program is given the write end of a pipe in ORBWELD_FIRST_FRAME_FD and
// writes one line there once its first frame is on the display; the time is
// taken from just before the fork to that line. For the downloader the bench
// then follows its log until the start-up requests (repository, reports,
// short-link lookups) have all been answered and nothing more has been sent
// for a moment, and reads its resident memory again. Each program is then
// killed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double milliseconds = 0;
  long resident_kb = 0;
  double cpu_ms = 0;   // on a processor, every thread together
  double wait_ms = 0;  // runnable but waiting for a processor (a busy machine)
  // Once the start-up requests have been answered (downloaders only).
  double settled_ms = 0;
  long settled_resident_kb = 0;
};

// What a measured program is and how it is followed after its first frame.
struct Program {
  std::string label;
  std::vector<std::string> args;
  fs::path logs;  // the downloader's log folder; empty for the bare window
  std::vector<Sample> samples;
};

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int keep_fd, bool capture) {
  int out[2] = {-1, -1};
  if (capture && pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    if (capture) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
    } else {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (capture) close(out[1]);
  return {pid, capture ? out[0] : -1};
}

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// The scheduler's figures of every thread of `pid`: time run and time
// spent waiting to run, in milliseconds.
void SchedulerTimes(pid_t pid, Sample& sample) {
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    double run_ns = 0, wait_ns = 0;
    if (stat >> run_ns >> wait_ns) {
      sample.cpu_ms += run_ns / 1e6;
      sample.wait_ms += wait_ns / 1e6;
    }
  }
}

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The log files' text (UTF-16LE), keeping the ASCII characters.
std::string LogText(const fs::path& folder) {
  std::string text;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (bytes[i + 1] == 0) text.push_back(bytes[i]);
    }
  }
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// True when the log shows the repository answer, at least one short-link
// answer and an answer for every report sent.
bool StartupRequestsAnswered(const std::string& log) {
  return Count(log, "CCfgMgr::OnRequstRepoInfo res=") >= 1 && Count(log, "[QuilldropQos]OnRequestUA http_code=") >= 1 &&
         Count(log, "[QuilldropQos]OnRequstReportData http_code=") == Count(log, "[QuilldropQos]OnReportData data=");
}

constexpr auto kQuietMoment = std::chrono::milliseconds(150);

// Waits (at most 10 s) until the start-up requests have been answered and
// the log has stayed the same for a moment; false when that never happened.
bool WaitForStartupRequests(const fs::path& logs) {
  const Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
  std::string last;
  Clock::time_point unchanged_since = Clock::now();
  while (Clock::now() < give_up) {
    const std::string log = LogText(logs);
    if (log != last) {
      last = log;
      unchanged_since = Clock::now();
    } else if (StartupRequestsAnswered(log) && Clock::now() - unchanged_since >= kQuietMoment) {
      return true;
    }
    usleep(10000);
  }
  return false;
}

// Starts `args` with a first-frame pipe, waits for its line (at most 20 s),
// measures, follows a downloader (`logs`) until its start-up requests have
// been answered, and kills it. False when no frame came or the requests were
// not answered.
bool MeasureOnce(const std::vector<std::string>& args, std::vector<std::string> env, const fs::path& logs,
                 Sample& sample) {
  std::error_code error;
  if (!logs.empty()) fs::remove_all(logs, error);  // this run's log alone
  int ends[2];
  if (pipe(ends) != 0) return false;
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  env.push_back("ORBWELD_FIRST_FRAME_FD=" + std::to_string(ends[1]));
  const Clock::time_point start = Clock::now();
  const Child child = Spawn(args, env, ends[1], false);
  close(ends[1]);
  pollfd wait{ends[0], POLLIN, 0};
  const bool ready = poll(&wait, 1, 20000) == 1;
  const Clock::time_point end = Clock::now();
  sample.resident_kb = ResidentKilobytes(child.pid);
  SchedulerTimes(child.pid, sample);
  char line[32] = {};
  const bool signalled = ready && read(ends[0], line, sizeof line - 1) > 0 && std::string(line) == "first frame\n";
  sample.milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
  bool settled = true;
  if (signalled && !logs.empty()) {
    settled = WaitForStartupRequests(logs);
    // Less the quiet moment waited for: about when the last answer came.
    sample.settled_ms = std::chrono::duration<double, std::milli>(Clock::now() - start - kQuietMoment).count();
    sample.settled_resident_kb = ResidentKilobytes(child.pid);
  }
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  close(ends[0]);
  return signalled && settled;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Summarise(const Program& program) {
  std::vector<double> times, cpu, wait, settled;
  std::vector<long> resident, settled_resident;
  for (const Sample& s : program.samples) {
    times.push_back(s.milliseconds);
    cpu.push_back(s.cpu_ms);
    wait.push_back(s.wait_ms);
    resident.push_back(s.resident_kb);
    settled.push_back(s.settled_ms);
    settled_resident.push_back(s.settled_resident_kb);
  }
  std::printf("  %-26s %6.1f ms (min %6.1f, max %6.1f)  cpu %5.1f ms  waiting for a cpu %5.1f ms  resident %5.1f MB\n",
              program.label.c_str(), Median(times), *std::min_element(times.begin(), times.end()),
              *std::max_element(times.begin(), times.end()), Median(cpu), Median(wait), Median(resident) / 1024.0);
  if (!program.logs.empty()) {
    std::printf("  %-26s start-up requests answered after %.0f ms, resident then %5.1f MB\n", "", Median(settled),
                Median(settled_resident) / 1024.0);
  }
}

double MedianTime(const std::vector<Sample>& samples) {
  std::vector<double> times;
  for (const Sample& s : samples) times.push_back(s.milliseconds);
  return Median(times);
}

long MedianResident(const std::vector<Sample>& samples, long Sample::*field) {
  std::vector<long> resident;
  for (const Sample& s : samples) resident.push_back(s.*field);
  return Median(resident);
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The program folder: the program and what the build puts beside it.
bool LayOutProgram(const fs::path& build_app, const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : {"orbweld-downloader", "orbweld-http.so", "orbweld-reg-import", "res.zip", "skiffet",
                           "error_code.json", "install_script.dat", "icon.ico"}) {
    std::error_code error;
    fs::copy(build_app / name, folder / name, fs::copy_options::recursive, error);
    // Not in every build: the registry importer, and the transfer module before it existed.
    if (error && std::string(name) != "orbweld-reg-import" && std::string(name) != "orbweld-http.so") {
      std::fprintf(stderr, "cannot copy %s: %s\n", (build_app / name).c_str(), error.message().c_str());
      return false;
    }
  }
  WriteText(folder / "debug.ini", "");  // Quilldrop.xml is read plain
  WriteText(folder / "LogConfig.ini", "[Default]\nOutputDebugString=\nWriteToLogFile=ETVDWC\n");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  fs::path baseline_build;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--baseline" && i + 1 < argc) {
      baseline_build = argv[++i];
    } else {
      runs = std::max(1, static_cast<int>(std::strtol(argv[i], nullptr, 10)));
    }
  }
  if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == 0) {
    std::fprintf(stderr, "no X display: run it under bench/run or tests/kit/run_under_xvfb.sh\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const fs::path build = ORBWELD_BUILD_DIR;
  char pattern[] = "/tmp/orbweld-first-frame-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path work = pattern;

  const Child publisher = Spawn({(build / "tools/orbweld-publisher").string(), "--port", "0", "--files", "8",
                                 "--total-bytes", "4000000", "--store", "mixed", "--launcher-program",
                                 (build / "tools/orbweld-demo-launcher").string()},
                                {}, -1, true);
  const std::string listening = ReadLine(publisher.out);
  const std::string repository_line = ReadLine(publisher.out);
  const std::string prefix = "repository ";
  if (listening.rfind("listening ", 0) != 0 || repository_line.rfind(prefix, 0) != 0) {
    std::fprintf(stderr, "the publisher did not start\n");
    kill(publisher.pid, SIGTERM);
    return 1;
  }
  const std::string base = "http://" + listening.substr(10);
  const std::string repository = repository_line.substr(prefix.size());
  // Then the report and the short-link addresses, each on a line "<what> <address>".
  ReadLine(publisher.out);
  const std::string short_link_line = ReadLine(publisher.out);
  const std::string short_link = short_link_line.substr(short_link_line.find(' ') + 1);

  const std::string configuration =
      "<?xml version=\"1.0\"?>\n<Quilldrop><Product><GameID>55555</GameID><CompanyName>Corvanta</CompanyName>"
      "<ProductName>Orbweld</ProductName></Product>"
      "<Skiffet><RepoUri>" +
      repository + "</RepoUri><BranchID>1</BranchID><RetryTimes>0</RetryTimes><ReportUri>" + base +
      "/report</ReportUri></Skiffet>"
      "<GameParam><ExeName>orbweld-launcher</ExeName><IsLauncher>0</IsLauncher></GameParam></Quilldrop>\n";
  std::vector<Program> programs;
  const auto add_downloader = [&](const std::string& label, const fs::path& build_app, const fs::path& folder) {
    if (!LayOutProgram(build_app, folder)) return false;
    WriteText(folder / "Quilldrop.xml", configuration);
    programs.push_back(
        {label, {(folder / "orbweld-downloader").string(), "/D=" + (work / "game").string()}, folder / "Logs", {}});
    return true;
  };
  if (!baseline_build.empty() &&
      !add_downloader("downloader, baseline build", baseline_build / "app", work / "baseline")) {
    return 1;
  }
  if (!add_downloader("downloader main window", build / "app", work / "program")) return 1;
  programs.push_back({"bare cairo+pango window", {(build / "bench/bare_text_window").string()}, {}, {}});
  for (const char* folder : {"state", "config", "data", "cache", "home", "runtime"}) fs::create_directories(work / folder);
  fs::permissions(work / "runtime", fs::perms::owner_all);
  const std::vector<std::string> env = {
      "ORBWELD_STATE_DIR=" + (work / "state").string(),
      "XDG_CONFIG_HOME=" + (work / "config").string(),
      "XDG_DATA_HOME=" + (work / "data").string(),
      "XDG_CACHE_HOME=" + (work / "cache").string(),
      "XDG_RUNTIME_DIR=" + (work / "runtime").string(),
      "HOME=" + (work / "home").string(),
      "ORBWELD_DEMO_LAUNCHER_RECORD=" + (work / "launcher.jsonl").string(),
      "ORBWELD_SHORT_LINK_URL=" + short_link,
      "LANG=en_US.UTF-8",
      "LC_ALL=",
      "LC_MESSAGES=",
  };
  bool failed = false;
  // One round first, not counted: it fills the page cache and makes the
  // per-user stores of the downloader's first start.
  for (int i = -1; i < runs && !failed; ++i) {
    for (Program& program : programs) {
      Sample sample;
      if (!MeasureOnce(program.args, env, program.logs, sample)) {
        std::fprintf(stderr,
                     "run %d of %s: no first frame within 20 s, or its requests unanswered within 10 s (see %s)\n", i,
                     program.label.c_str(), work.c_str());
        failed = true;
        break;
      }
      if (i >= 0) program.samples.push_back(sample);
    }
  }
  kill(publisher.pid, SIGTERM);
  waitpid(publisher.pid, nullptr, 0);
  close(publisher.out);
  if (failed) return 1;
  std::error_code error;
  fs::remove_all(work, error);

  const Program& bare = programs.back();
  const double bare_ms = MedianTime(bare.samples);
  std::printf("first painted frame from exec, %d runs each, alternating (medians; cpu and waiting: every thread until the frame)\n", runs);
  for (const Program& program : programs) Summarise(program);
  for (const Program& program : programs) {
    if (&program == &bare) continue;
    const double ratio = MedianTime(program.samples) / bare_ms;
    const double mb = MedianResident(program.samples, &Sample::resident_kb) / 1024.0;
    const double settled_mb = MedianResident(program.samples, &Sample::settled_resident_kb) / 1024.0;
    std::printf(
        "  %s: ratio %.2f (goal <= 1.25: %s), %.1f MB at the first frame (goal <= 30: %s), %.1f MB with the "
        "start-up requests answered (goal <= 32: %s)\n",
        program.label.c_str(), ratio, ratio <= 1.25 ? "met" : "MISSED", mb, mb <= 30 ? "met" : "MISSED", settled_mb,
        settled_mb <= 32 ? "met" : "MISSED");
  }
  return 0;
}
