/*
 * Keeps the time of the store's last successful ping and judges readiness by its age. One
 * background thread pings and updates that time, while the route handlers just read atomics, so a
 * slow store never delays an answer. The mutex and condition variable serve to wake that thread
 * for shutdown.
 */
#include "cloud/health.h"

#include <chrono>

#include "cloud/answers.h"
#include "cloud/db.h"

namespace orb::cloud {
namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Readiness::Readiness(db::Database& store, int intervalMs) : store_(store), intervalMs_(std::max(10, intervalMs)) {
  if (store_.Ping()) lastOkMs_ = NowMs();
  prober_ = std::thread([this] { Probe(); });
}

Readiness::~Readiness() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  prober_.join();
}

void Readiness::Probe() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!cv_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stop_; })) {
    // The ping runs unlocked so that the destructor can set stop_ meanwhile; its join still waits
    // for a ping in progress.
    lock.unlock();
    if (store_.Ping()) lastOkMs_ = NowMs();
    lock.lock();
  }
}

bool Readiness::ready() const {
  // A probe that hangs (a store that stopped answering mid-statement) ages
  // out as surely as one that fails.
  const long long last = lastOkMs_;
  // At the default interval a success counts for 3 * 1000 + 500 = 3500 ms, so a single failed
  // probe does not flip the answer.
  return !draining_ && last >= 0 && NowMs() - last <= 3LL * intervalMs_ + 500;
}

void Readiness::AddRoutes(Router& router) {
  router.Add(
      "GET", kHealthPath, [](const Request&) { return JsonText(200, R"({"status":"ok"})"); }, Lane::kInline);
  router.Add(
      "GET", kReadyPath,
      [this](const Request&) {
        if (ready()) return JsonText(200, R"({"status":"ready"})");
        Response r = Error(503, draining_ ? "stopping" : "the store is not reachable");
        r.headers.emplace_back("Retry-After", "1");
        return r;
      },
      Lane::kInline);
}

}  // namespace orb::cloud
