#pragma once
// The orbshrine-cloud binary as a child process on a free loopback port, its
// output in a log file of the test's own.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "stores.h"

namespace orb::cloud {

class CloudProcess {
 public:
  CloudProcess(const std::filesystem::path& log, std::vector<std::string> args) : log_(log) {
    std::vector<std::string> argv = {std::string(ORB_BINARY_DIR) + "/server/orbshrine-cloud", "--port", "0"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> c;
      for (auto& a : argv) c.push_back(a.data());
      c.push_back(nullptr);
      execv(c[0], c.data());
      _exit(127);
    }
  }
  ~CloudProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int Port() {
    for (int i = 0; i < 500; ++i) {
      std::smatch m;
      const std::string text = Log();
      if (std::regex_search(text, m, std::regex("listening on https?://[^ ]+:([0-9]+) "))) return std::stoi(m[1]);
      if (Exited(0)) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  bool Exited(int waitMs) {
    for (int i = 0; !exited_ && i <= waitMs / 10; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (waitMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return exited_;
  }
  int code() const { return code_; }
  pid_t pid() const { return pid_; }
  std::string Log() const { return testing::ReadFileText(log_); }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

}  // namespace orb::cloud
