#include "cloud/passwords.h"

#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace orb::cloud {
namespace {

using Clock = std::chrono::steady_clock;

// Requests and answers are single datagrams: an operation byte, then for a
// check the stored hash and a NUL, then the password. Passwords are 1 KiB at
// most (the service refuses longer ones before they get here).
constexpr size_t kMaxMessage = 4096;
constexpr char kHash = 'H', kVerify = 'V';
constexpr char kOk = 'O', kNo = 'N', kFailed = 'E';

class Timed {
 public:
  void Add(Clock::time_point start) {
    checks_.fetch_add(1, std::memory_order_relaxed);
    micros_.fetch_add(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count(),
                      std::memory_order_relaxed);
  }
  PasswordHasher::Totals Read() const {
    return {checks_.load(std::memory_order_relaxed), static_cast<double>(micros_.load(std::memory_order_relaxed)) / 1e6};
  }

 private:
  std::atomic<long long> checks_{0}, micros_{0};
};

class InlineHasher : public PasswordHasher {
 public:
  std::string Hash(const std::string& password) override {
    const auto start = Clock::now();
    std::string out = HashPasswordHere(password);
    timed_.Add(start);
    return out;
  }
  bool Verify(const std::string& hash, const std::string& password) override {
    const auto start = Clock::now();
    const bool ok = VerifyPasswordHere(hash, password);
    timed_.Add(start);
    return ok;
  }
  Totals totals() const override { return timed_.Read(); }

 private:
  Timed timed_;
};

class ProcessHasher : public PasswordHasher {
 public:
  ProcessHasher(std::vector<std::string> command, int processes) : command_(std::move(command)) {
    idle_.resize(static_cast<size_t>(std::max(1, processes)));
  }
  ~ProcessHasher() override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Worker& w : idle_) Stop(&w);
  }

  // Starts every worker now, so that the first sign-ins do not pay for it.
  bool StartAll(std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Worker& w : idle_)
      if (!Start(&w, error)) return false;
    return true;
  }

  std::string Hash(const std::string& password) override {
    std::string request(1, kHash);
    request += password;
    const std::string answer = Call(request);
    if (answer.empty() || answer[0] != kOk) throw HashError("the hash worker could not hash the password");
    return answer.substr(1);
  }
  bool Verify(const std::string& hash, const std::string& password) override {
    if (hash.find('\0') != std::string::npos) return false;
    std::string request(1, kVerify);
    request += hash;
    request += '\0';
    request += password;
    const std::string answer = Call(request);
    if (answer.empty() || answer[0] == kFailed) throw HashError("the hash worker could not check the password");
    return answer[0] == kOk;
  }
  Totals totals() const override { return timed_.Read(); }

 private:
  struct Worker {
    int fd = -1;
    pid_t pid = -1;
  };

  std::string Call(std::string& request) {
    struct Wipe {
      std::string& s;
      ~Wipe() { sodium_memzero(s.data(), s.size()); }
    } wipe{request};
    if (request.size() > kMaxMessage) throw HashError("password too long for the hash worker");
    Worker w = Acquire();
    std::string error;
    // One that died while idle is replaced before it costs a request.
    int status = 0;
    if (w.pid > 0 && waitpid(w.pid, &status, WNOHANG) == w.pid) {
      w.pid = -1;
      Stop(&w);
    }
    if (w.fd < 0 && !Start(&w, &error)) {
      Release(w, true);
      throw HashError(error);
    }
    const auto start = Clock::now();
    char buf[kMaxMessage];
    ssize_t n = -1;
    if (send(w.fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      do n = recv(w.fd, buf, sizeof buf, 0);
      while (n < 0 && errno == EINTR);
    }
    if (n <= 0) {
      // The worker died (out of memory, killed): the next caller gets a new one.
      Release(w, true);
      throw HashError("the hash worker stopped");
    }
    timed_.Add(start);
    Release(w, false);
    return std::string(buf, static_cast<size_t>(n));
  }

  Worker Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return !idle_.empty(); });
    // In turn, so that every worker is used (and one that died is found).
    Worker w = idle_.front();
    idle_.pop_front();
    return w;
  }
  void Release(Worker w, bool broken) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (broken) Stop(&w);
    idle_.push_back(w);
    cv_.notify_one();
  }

  bool Start(Worker* w, std::string* error) {
    if (w->fd >= 0) return true;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
      *error = std::string("cannot make a socket for a hash worker: ") + std::strerror(errno);
      return false;
    }
    // Above the standard descriptors, so that dup2 onto 3 always copies
    // (and so drops close-on-exec).
    const int theirs = fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
    close(sv[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    std::vector<char*> argv;
    for (size_t i = 1; i < command_.size(); ++i) argv.push_back(const_cast<char*>(command_[i].c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc =
        theirs < 0 ? errno : posix_spawn(&pid, command_[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (theirs >= 0) close(theirs);
    if (rc != 0) {
      close(sv[0]);
      *error = "cannot start the hash worker " + command_[0] + ": " + std::strerror(rc);
      return false;
    }
    w->fd = sv[0];
    w->pid = pid;
    return true;
  }
  static void Stop(Worker* w) {
    if (w->fd >= 0) close(w->fd);  // the worker reads the end and leaves
    if (w->pid > 0) {
      int status = 0;
      bool gone = false;
      for (int i = 0; i < 100 && !gone; ++i) {
        gone = waitpid(w->pid, &status, WNOHANG) == w->pid;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (!gone) {
        kill(w->pid, SIGKILL);
        waitpid(w->pid, &status, 0);
      }
    }
    *w = Worker{};
  }

  std::vector<std::string> command_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Worker> idle_;
  Timed timed_;
};

}  // namespace

std::string HashPasswordHere(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw HashError("out of memory while hashing");
  return out;
}

bool VerifyPasswordHere(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool NeedsRehash(const std::string& hash) {
  return crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

std::unique_ptr<PasswordHasher> MakeInlineHasher() {
  // libsodium picks the fastest Argon2 code for this CPU here.
  if (sodium_init() < 0) throw HashError("libsodium cannot start");
  return std::make_unique<InlineHasher>();
}

std::unique_ptr<PasswordHasher> MakeProcessHasher(const std::vector<std::string>& command, int processes,
                                                  std::string* error) {
  if (command.size() < 2) {
    *error = "no command for the hash workers";
    return nullptr;
  }
  auto hasher = std::make_unique<ProcessHasher>(command, processes);
  if (!hasher->StartAll(error)) return nullptr;
  return hasher;
}

int RunHashWorker(int fd) {
  // Gone with the service, however it ends; its own stop signals are the
  // service's to act on, which then closes the socket.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // A little behind the service's own threads (and a database on the same
  // machine): with every core hashing, the event thread still gets one the
  // moment a request arrives, and the handlers keep the workers fed.
  setpriority(PRIO_PROCESS, 0, 3);
  if (sodium_init() < 0) return 1;
  char buf[kMaxMessage];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    const std::string_view in(buf, static_cast<size_t>(n));
    std::string answer;
    try {
      if (in[0] == kHash) {
        std::string password(in.substr(1));
        answer = std::string(1, kOk) + HashPasswordHere(password);
        sodium_memzero(password.data(), password.size());
      } else if (in[0] == kVerify) {
        const size_t nul = in.find('\0', 1);
        if (nul == std::string_view::npos) {
          answer = std::string(1, kFailed);
        } else {
          std::string password(in.substr(nul + 1));
          answer = std::string(1, VerifyPasswordHere(std::string(in.substr(1, nul - 1)), password) ? kOk : kNo);
          sodium_memzero(password.data(), password.size());
        }
      } else {
        answer = std::string(1, kFailed);
      }
    } catch (const HashError&) {
      answer = std::string(1, kFailed);
    }
    sodium_memzero(buf, sizeof buf);
    if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return 0;
  }
}

}  // namespace orb::cloud
