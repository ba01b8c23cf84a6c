#pragma once
// The load balancer's checks, answered on the event thread so that they
// never wait behind a handler: GET /healthz (the process is alive and
// reading requests) and GET /readyz (it can serve: the store answered a
// probe within the last few seconds, and it is not stopping). A thread of
// its own probes the store once a second on a connection beside the pool.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cloud/router.h"

namespace orb::cloud {

namespace db {
class Database;
}

inline constexpr const char* kHealthPath = "/healthz";
inline constexpr const char* kReadyPath = "/readyz";

class Readiness {
 public:
  // The store must outlive this.
  Readiness(db::Database& store, int intervalMs = 1000);
  ~Readiness();
  Readiness(const Readiness&) = delete;
  Readiness& operator=(const Readiness&) = delete;

  bool ready() const;
  // From now on /readyz says no, so the balancer sends nothing new while
  // the requests in hand finish.
  void Drain() { draining_ = true; }
  void AddRoutes(Router& router);

 private:
  void Probe();

  db::Database& store_;
  int intervalMs_;
  std::atomic<long long> lastOkMs_{-1};  // steady clock, ms; -1: never
  std::atomic<bool> draining_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread prober_;
};

}  // namespace orb::cloud
