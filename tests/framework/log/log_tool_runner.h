#pragma once

// Runs copies of the log_tool program (tests/framework/tools) in temporary
// folders and reads the log files they leave, so that everything the logging
// does once per process happens in a process of its own.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"

namespace log_test {

namespace fs = std::filesystem;

// Kept apart from the shared TempFolder: the path-limit test of
// log_file_process_test.cpp counts on the length of this folder's name.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "orbweld_log_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void WriteTextFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Places a copy of the tool as `folder`/`name` (a copy, not a link: the
// executable's own path is where its configuration and logs are looked for).
inline fs::path PlaceTool(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  fs::path target = folder / name;
  fs::copy_file(fs::path(ORBWELD_TEST_TOOLS_DIR) / "log_tool", target, fs::copy_options::overwrite_existing);
  return target;
}

// A started tool: standard input and output are pipes, standard error (the
// debug output) is collected.
class ToolProcess {
 public:
  ToolProcess(const fs::path& program, const std::vector<std::string>& args) {
    // Everything the child needs is prepared before the fork.
    std::string path = program.string();
    std::vector<std::string> copies = args;
    std::vector<char*> argv{path.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    started_pid_ = pid_;
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }
  ~ToolProcess() { Wait(); }

  // The child's process id (also after it has ended).
  int pid() const { return started_pid_; }

  // Reads standard output up to and including the next line end.
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(stdout_, &c, 1) == 1) {
      line.push_back(c);
      if (c == '\n') break;
    }
    return line;
  }

  // Closes standard input and waits for the exit; the exit status, or -1.
  int Wait() {
    if (pid_ <= 0) return -1;
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    DrainOutputs();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_code_;
  }

  int exit_code() const { return exit_code_; }
  const std::string& debug_output() const { return debug_output_; }

 private:
  void DrainOutputs() {
    pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0 && poll(fds, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
        if (got > 0) {
          if (i == 1) debug_output_.append(buffer, static_cast<size_t>(got));
          continue;
        }
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }

  pid_t pid_ = -1;
  int started_pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  int exit_code_ = -1;
  std::string debug_output_;
};

struct ToolRun {
  int exit_code;
  int process_id;
  std::string debug_output;
};

inline ToolRun RunTool(const fs::path& program, const std::vector<std::string>& args) {
  ToolProcess process(program, args);
  int pid = process.pid();
  process.Wait();
  return {process.exit_code(), pid, process.debug_output()};
}

// Names of the files in `folder` (none when it does not exist), sorted.
inline std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// UTF-16LE bytes (after the byte-order mark) as UTF-8.
inline std::string Utf16LeToUtf8(const std::string& bytes) {
  std::string utf8;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t code = static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = static_cast<uint8_t>(bytes[i + 2]) | (static_cast<uint8_t>(bytes[i + 3]) << 8);
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (code < 0x80) {
      utf8.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | (code >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return utf8;
}

// The lines of a log file, each with its line end (the last one may lack it).
// The file must start with the UTF-16LE byte-order mark.
inline std::vector<std::string> ReadLogLines(const fs::path& path, bool* has_byte_order_mark = nullptr) {
  std::string bytes = ReadFileBytes(path);
  bool bom = bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0;
  if (has_byte_order_mark) *has_byte_order_mark = bom;
  std::string text = Utf16LeToUtf8(bom ? bytes.substr(2) : bytes);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

}  // namespace log_test

namespace log_test {

// A copy of the tool in a folder of its own, with the helpers the logging
// tests share.
class ToolFolder {
 public:
  explicit ToolFolder(const std::string& tool_name = "orbweld_tool", const std::string& subfolder = "app")
      : folder_(temp_.path() / subfolder), tool_(PlaceTool(folder_, tool_name)) {}

  const fs::path& folder() const { return folder_; }
  const fs::path& tool() const { return tool_; }
  fs::path logs() const { return folder_ / "Logs"; }

  void Configure(const std::string& ini) const { WriteTextFile(folder_ / "LogConfig.ini", ini); }

  std::vector<std::string> LogFileNames() const { return FileNames(logs()); }

  // The text of the only log file, with each line's time replaced by
  // "HH:MM:SS" once it has been checked to be one.
  std::string LogTextWithoutTimes(bool* has_byte_order_mark = nullptr) const {
    std::vector<std::string> names = LogFileNames();
    if (names.size() != 1) return "<" + std::to_string(names.size()) + " log files>";
    std::string text;
    for (const std::string& line : ReadLogLines(logs() / names[0], has_byte_order_mark)) text += line;
    return std::regex_replace(text, std::regex("\t[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\t"), "\tHH:MM:SS\t");
  }

 private:
  TempFolder temp_;
  fs::path folder_;
  fs::path tool_;
};

// The file lines that the given message parts become in a process with id
// `pid` (times as "HH:MM:SS"), numbered from 0.
inline std::string ExpectedFileText(int pid, const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    text += std::to_string(i) + "\tHH:MM:SS\t[P" + std::to_string(pid) + "]" + parts[i];
  }
  return text;
}

}  // namespace log_test
