// Many players backing up and reading back at once, through the real HTTP
// server, on SQLite and (when the test cluster runs: scripts/pg_test_cluster.sh
// start build/pg-test) on PostgreSQL. Each client has its own account and
// source address, writes a record of the game's size carrying its own mark,
// and reads it back: a record that comes back wrong or from someone else
// fails the run. Reports requests per second and the 99th-percentile latency.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cloud/accounts.h"
#include "cloud/db.h"
#include "cloud/mail.h"
#include "cloud/router.h"
#include "cloud/server.h"
#include "raw_http.h"
#include "stores.h"

namespace {

using namespace orb::cloud;
using orb::testing::RawRequest;

std::string Record(int client, int round) {
  std::string s = "{";
  for (int i = 0; i < 95; ++i)
    s += "\"LEVEL_C" + std::to_string(i) + "\":" + std::to_string(i) + ",\"LOVE_C" + std::to_string(i) + "\":\"" +
         std::to_string(i * 1000) + "\",";
  return s + "\"SCORE\":123456789012,\"backupTimeStamp\":\"20260101030405\",\"client\":" + std::to_string(client) +
         ",\"round\":" + std::to_string(round) + ",\"backupCount\":2}";
}

void RunLoad(benchmark::State& state, const std::string& kind) {
  orb::testing::TempStore temp(kind);
  if (temp.url().empty()) {
    state.SkipWithError("no PostgreSQL test cluster");
    return;
  }
  std::string error;
  auto store = db::Database::Open(temp.url(), 4, &error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto mailer = MakeOutboxMailer((temp.dir() / "outbox").string(), "bench@orbshrine.invalid");
  Router router;
  AccountService service(*store, *mailer, AccountConfig{}, [] { return static_cast<int64_t>(time(nullptr)); }, nullptr);
  service.AddRoutes(router);
  CloudServer server(router, nullptr);
  ServerOptions opt;
  opt.port = 0;
  opt.workers = 4;
  if (!server.Bind(opt, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread serving([&] { server.Run(); });

  const int clients = static_cast<int>(state.range(0));
  constexpr int kRounds = 25;  // two requests each: within the per-account rate limit
  const int port = server.port();
  std::vector<std::string> tokens(static_cast<size_t>(clients));
  for (int c = 0; c < clients; ++c) {
    const std::string from = "127.0.1." + std::to_string(c + 1);
    const std::string creds = "{\"email\":\"load" + std::to_string(c) + "@example.com\",\"password\":\"load12\"}";
    RawRequest(port, "POST", "/v1/accounts", "Content-Type: application/json\r\n", creds, from);
    const auto a = RawRequest(port, "POST", "/v1/sessions", "Content-Type: application/json\r\n", creds, from);
    if (a.status == 200) tokens[static_cast<size_t>(c)] = nlohmann::json::parse(a.body)["token"];
  }

  std::atomic<int> wrong{0}, failed{0};
  std::vector<std::vector<double>> latency(static_cast<size_t>(clients));
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        const std::string from = "127.0.1." + std::to_string(c + 1);
        const std::string auth = "Content-Type: application/json\r\nAuthorization: Bearer " +
                                 tokens[static_cast<size_t>(c)] + "\r\n";
        // Each backup names the revision the previous one left, as the game does.
        std::string precondition = "If-None-Match: *\r\n";
        for (int r = 0; r < kRounds; ++r) {
          const std::string body = Record(c, r);
          const auto put = RawRequest(port, "PUT", "/v1/record", auth + precondition, body, from);
          const auto etag = put.head.find("\r\nETag: ");
          if (etag != std::string::npos)
            precondition = "If-Match: " + put.head.substr(etag + 8, put.head.find("\r\n", etag + 2) - etag - 8) + "\r\n";
          const auto get = RawRequest(port, "GET", "/v1/record", auth, "", from);
          if (put.status != 204 || get.status != 200) ++failed;
          else if (get.body != body) ++wrong;
          latency[static_cast<size_t>(c)].push_back(put.seconds);
          latency[static_cast<size_t>(c)].push_back(get.seconds);
        }
      });
    }
    for (auto& t : threads) t.join();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  server.Stop();
  serving.join();

  std::vector<double> all;
  for (const auto& l : latency) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  if (wrong || failed || all.empty()) {
    const std::string why = std::to_string(wrong) + " wrong records, " + std::to_string(failed) + " failed requests";
    state.SkipWithError(why.c_str());
    return;
  }
  state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
  state.counters["p50_ms"] = 1000 * all[all.size() / 2];
  state.counters["p99_ms"] = 1000 * all[all.size() * 99 / 100];
  state.counters["max_ms"] = 1000 * all.back();
}

void BM_LoadSqlite(benchmark::State& state) { RunLoad(state, "sqlite"); }
void BM_LoadPostgres(benchmark::State& state) { RunLoad(state, "postgres"); }
BENCHMARK(BM_LoadSqlite)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPostgres)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
