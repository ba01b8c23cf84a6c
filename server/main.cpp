// orbshrine-cloud: the game's backend service. Today it serves the time
// endpoint; accounts and backup records will join the same router.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/options.h"
#include "cloud/router.h"
#include "cloud/server.h"
#include "cloud/time_routes.h"

namespace {

std::mutex g_logMutex;  // worker threads log concurrently; keep lines whole

void LogLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orb::cloud;
  const ParsedOptions parsed = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "orbshrine-cloud: %s\n%s", parsed.error.c_str(), UsageText().c_str());
    return 2;
  }

  // Stop signals are taken by one waiting thread instead of a handler, so the
  // stop runs as ordinary code. The mask is set before any worker starts and
  // is inherited by all of them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGUSR1);  // internal: wakes the waiter when serving ends by itself
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Router router;
  AddTimeRoutes(router, SystemUnixTime);

  CloudServer server(router, LogLine);
  std::string error;
  if (!server.Bind(parsed.options, &error)) {
    LogLine("orbshrine-cloud: " + error);
    return 1;
  }
  const ServerOptions& opt = parsed.options;
  if (!opt.pidFile.empty() && !WritePidFile(opt.pidFile, static_cast<long>(getpid()), &error)) {
    LogLine("orbshrine-cloud: " + error);
    return 1;
  }

  std::atomic<bool> served{false};
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (sig == SIGUSR1) return;
    LogLine(std::string("orbshrine-cloud: stopping on ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT"));
    // The listener may not have started yet; keep asking until it has ended.
    while (!served) {
      server.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  const std::string host = opt.host.find(':') != std::string::npos ? "[" + opt.host + "]" : opt.host;
  LogLine("orbshrine-cloud listening on " + std::string(server.tls() ? "https://" : "http://") + host + ":" +
          std::to_string(server.port()) + " (pid " + std::to_string(getpid()) + ")");
  const bool ok = server.Run();
  served = true;
  pthread_kill(waiter.native_handle(), SIGUSR1);
  waiter.join();

  if (!opt.pidFile.empty()) std::remove(opt.pidFile.c_str());
  LogLine(ok ? "orbshrine-cloud: stopped" : "orbshrine-cloud: listener failed");
  return ok ? 0 : 1;
}
