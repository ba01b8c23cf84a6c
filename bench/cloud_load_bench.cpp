// The backend under load, through the real HTTP server, on SQLite and (when
// the test cluster runs: scripts/pg_test_cluster.sh start build/pg-test) on
// PostgreSQL.
//
// BM_Load*: many players backing up and reading back at once (an in-process
// server). Each client has its own account and source address, writes a
// record of the game's size carrying its own mark, and reads it back: a
// record that comes back wrong or from someone else fails the run. Reports
// requests per second and the 99th-percentile latency.
//
// BM_SignIns*: the orbshrine-cloud binary with a hashing pool of N worker
// processes, saturated by sign-in clients, beside libsodium alone checking
// the same kind of hash in N processes in the same run (the ceiling), while
// a prober asks for the time and /healthz as a load balancer would. Reports
// both rates and their ratio, the probes' latencies, and the copy's peak
// memory (its own and its workers' high-water marks added up) beside
// N x the Argon2 memory + 100 MB.
//
// BM_RestoreReadsBesideSignIns: three copies of the binary on one
// PostgreSQL, 256 players each reading their record twice a second (the
// per-account limit allows two), spread over the copies, while sign-in
// clients keep every hashing pool full.
#include <dirent.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/accounts.h"
#include "cloud/db.h"
#include "cloud/mail.h"
#include "cloud/passwords.h"
#include "cloud/router.h"
#include "cloud/server.h"
#include "cloud_process.h"
#include "raw_http.h"
#include "stores.h"

namespace {

using namespace orb::cloud;
using orb::testing::RawRequest;

// Builds the JSON by hand so that one client and round yield the same bytes each time; RunLoad
// compares the body read back with the one sent, byte for byte. Record(3, 7) ends in
// "client":3,"round":7,"backupCount":2}. Each pair in the loop leaves a trailing comma, which the
// SCORE field continues.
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
  AccountService service(*store, *mailer, AccountConfig{}, nullptr);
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

// ---- sign-ins on every core ------------------------------------------------

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Checks per second of libsodium alone in `processes` processes, each
// checking one hash of the service's parameters over and over.
double LibsodiumAlone(int processes, double seconds) {
  // As the service's workers do: without it libsodium fills Argon2's memory
  // with its portable code, not the vector code it picks for this CPU.
  if (sodium_init() < 0) return 0;
  const std::string hash = HashPasswordHere("ceiling1");
  int fds[2];
  if (pipe(fds) != 0) return 0;
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int checks = 0;
      const auto end = Clock::now() + std::chrono::duration<double>(seconds);
      while (Clock::now() < end)
        if (VerifyPasswordHere(hash, "ceiling1")) ++checks;
      if (write(fds[1], &checks, sizeof checks) != sizeof checks) _exit(1);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(fds[1]);
  long total = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    int checks = 0;
    if (read(fds[0], &checks, sizeof checks) == sizeof checks) total += checks;
  }
  close(fds[0]);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  return static_cast<double>(total) / seconds;
}

// VmHWM in KiB.
long PeakKib(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Pss in KiB: the process's private memory plus its share of what it
// shares (the libraries the workers map from the same binary count once).
long PssKib(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  return 0;
}

std::vector<pid_t> ChildrenOf(pid_t copy) {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  while (dirent* e = d ? readdir(d) : nullptr) {
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == copy) out.push_back(pid);
  }
  if (d) closedir(d);
  return out;
}

// The copy's own high-water mark and its workers', added up: an upper
// bound, since each counts the pages of the libraries they share.
double PeakRssMiB(pid_t copy) {
  long kib = PeakKib(copy);
  for (pid_t pid : ChildrenOf(copy)) kib += PeakKib(pid);
  return static_cast<double>(kib) / 1024;
}

// The copy's memory (its Pss and its workers') sampled every 20 ms while
// it runs; the highest sum seen.
class MemorySampler {
 public:
  explicit MemorySampler(pid_t copy) : copy_(copy), thread_([this] { Run(); }) {}
  ~MemorySampler() { Stop(); }
  double PeakMiB() {
    Stop();
    return static_cast<double>(peak_) / 1024;
  }

 private:
  void Run() {
    std::vector<pid_t> children = ChildrenOf(copy_);
    for (int n = 0; !stop_; ++n) {
      if (n % 50 == 0) children = ChildrenOf(copy_);  // a replaced worker
      long kib = PssKib(copy_);
      for (pid_t pid : children) kib += PssKib(pid);
      peak_ = std::max(peak_.load(), kib);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  pid_t copy_;
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread thread_;
};

std::string Creds(const std::string& who) {
  return "{\"email\":\"" + who + "@example.com\",\"password\":\"load12\"}";
}
std::string SourceOf(int n) { return "127.2." + std::to_string(n / 200) + "." + std::to_string(n % 200 + 1); }
const std::string kJson = "Content-Type: application/json\r\n";

struct Copies {
  std::vector<std::unique_ptr<CloudProcess>> procs;
  std::vector<int> ports;
  bool ok = true;
};

Copies StartCopies(int n, const orb::testing::TempStore& temp, int hashProcesses) {
  Copies c;
  for (int i = 0; i < n; ++i) {
    const std::string tag = "copy" + std::to_string(i);
    c.procs.push_back(std::make_unique<CloudProcess>(
        temp.dir() / (tag + ".log"),
        std::vector<std::string>{"--db", temp.url(), "--data-dir", (temp.dir() / tag).string(), "--hash-processes",
                                 std::to_string(hashProcesses), "--per-address", "0"}));
    c.ports.push_back(c.procs.back()->Port());
    if (c.ports.back() == 0) c.ok = false;
  }
  return c;
}

// Accounts load0..load{n-1}, each from its own address, signed up over the copies.
void SignUpAll(const Copies& c, int from, int n) {
  std::vector<std::thread> t;
  std::atomic<int> next{from};
  for (int k = 0; k < 32; ++k)
    t.emplace_back([&] {
      for (int i = next++; i < from + n; i = next++)
        RawRequest(c.ports[static_cast<size_t>(i) % c.ports.size()], "POST", "/v1/accounts", kJson,
                   Creds("load" + std::to_string(i)), SourceOf(i));
    });
  for (auto& th : t) th.join();
}

struct SignInLoad {
  std::atomic<long> ok{0}, busy{0}, other{0};
  std::vector<std::thread> threads;
  std::atomic<bool> stop{false};
  // `clients` players (accounts from..from+clients-1) signing in again and
  // again, each from its own address, with the device key it was given.
  std::atomic<bool> paused{false};
  void Start(const Copies& c, int from, int clients) {
    for (int k = 0; k < clients; ++k)
      threads.emplace_back([this, &c, from, k] {
        const int i = from + k;
        std::string device;
        while (!stop) {
          if (paused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
          }
          std::string body = Creds("load" + std::to_string(i));
          if (!device.empty()) body.insert(body.size() - 1, ",\"deviceKey\":\"" + device + "\"");
          const auto a =
              RawRequest(c.ports[static_cast<size_t>(k) % c.ports.size()], "POST", "/v1/sessions", kJson, body, SourceOf(i));
          if (a.status == 200) {
            ++ok;
            device = nlohmann::json::parse(a.body)["deviceKey"];
          } else if (a.status == 503) {
            ++busy;
          } else {
            ++other;
          }
        }
      });
  }
  void Stop() {
    stop = true;
    for (auto& t : threads) t.join();
  }
};

void RunSignIns(benchmark::State& state, const std::string& kind) {
  orb::testing::TempStore temp(kind);
  if (temp.url().empty()) {
    state.SkipWithError("no PostgreSQL test cluster");
    return;
  }
  const int pool = static_cast<int>(state.range(0));
  const int clients = 3 * pool;  // more than the pool, fewer than its queue: always full, never 503
  constexpr int kTurns = 4;
  constexpr double kTurnSeconds = 3;
  Copies copy = StartCopies(1, temp, pool);
  if (!copy.ok) {
    state.SkipWithError("the copy did not start");
    return;
  }
  SignUpAll(copy, 0, clients);

  for (auto _ : state) {
    // The machine is shared, and its load moves: the ceiling and the
    // service take turns, a few seconds each, and each side's rate is its
    // total over its own turns.
    SignInLoad load;
    load.paused = true;
    load.Start(copy, 0, clients);
    MemorySampler memory(copy.procs[0]->pid());
    std::vector<double> time, health;
    double ceilingChecks = 0, serviceSeconds = 0;
    long signIns = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
      ceilingChecks += LibsodiumAlone(pool, kTurnSeconds) * kTurnSeconds;
      load.paused = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pool fills
      // The balancer's view while it is full: the time and the health
      // check on fresh connections, one after the other.
      const long before = load.ok;
      const auto start = Clock::now();
      while (Clock::now() - start < std::chrono::duration<double>(kTurnSeconds)) {
        const auto t = RawRequest(copy.ports[0], "GET", "/php/getTime.php");
        const auto h = RawRequest(copy.ports[0], "GET", "/healthz");
        if (t.status != 200 || h.status != 200) state.SkipWithError("a probe went unanswered");
        time.push_back(t.seconds);
        health.push_back(h.seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      signIns += load.ok - before;
      serviceSeconds += std::chrono::duration<double>(Clock::now() - start).count();
      load.paused = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pool drains
    }
    load.Stop();
    const double ceiling = ceilingChecks / (kTurns * kTurnSeconds);
    const double rate = static_cast<double>(signIns) / serviceSeconds;
    state.counters["pool"] = pool;
    state.counters["libsodium_per_s"] = ceiling;
    state.counters["signins_per_s"] = rate;
    state.counters["ratio"] = rate / ceiling;
    state.counters["refused_503"] = static_cast<double>(load.busy);
    state.counters["other_answers"] = static_cast<double>(load.other);
    state.counters["time_p50_ms"] = 1000 * Percentile(time, 0.5);
    state.counters["time_p99_ms"] = 1000 * Percentile(time, 0.99);
    state.counters["health_p50_ms"] = 1000 * Percentile(health, 0.5);
    state.counters["health_p99_ms"] = 1000 * Percentile(health, 0.99);
    state.counters["peak_pss_mib"] = memory.PeakMiB();
    state.counters["peak_rss_sum_mib"] = PeakRssMiB(copy.procs[0]->pid());
    state.counters["bound_mib"] = (pool * static_cast<double>(crypto_pwhash_MEMLIMIT_INTERACTIVE) + 100e6) / 1048576;
  }
}

void RunRestoreReads(benchmark::State& state) {
  orb::testing::TempStore temp("postgres");
  if (temp.url().empty()) {
    state.SkipWithError("no PostgreSQL test cluster");
    return;
  }
  const int readers = static_cast<int>(state.range(0));
  const int pool = static_cast<int>(state.range(1));
  const int signers = 3 * 3 * pool;
  Copies copies = StartCopies(3, temp, pool);
  if (!copies.ok) {
    state.SkipWithError("a copy did not start");
    return;
  }
  SignUpAll(copies, 0, readers + signers);
  // Each reader signs in once and backs up once.
  std::vector<std::string> tokens(static_cast<size_t>(readers));
  {
    std::vector<std::thread> t;
    std::atomic<int> next{0};
    for (int k = 0; k < 32; ++k)
      t.emplace_back([&] {
        for (int i = next++; i < readers; i = next++) {
          const int port = copies.ports[static_cast<size_t>(i) % 3];
          const auto a = RawRequest(port, "POST", "/v1/sessions", kJson, Creds("load" + std::to_string(i)), SourceOf(i));
          if (a.status != 200) continue;
          tokens[static_cast<size_t>(i)] = nlohmann::json::parse(a.body)["token"];
          RawRequest(port, "PUT", "/v1/record",
                     kJson + "If-None-Match: *\r\nAuthorization: Bearer " + tokens[static_cast<size_t>(i)] + "\r\n",
                     Record(i, 0), SourceOf(i));
        }
      });
    for (auto& th : t) th.join();
  }
  for (auto _ : state) {
    SignInLoad load;
    load.Start(copies, readers, signers);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    constexpr int kReads = 16;  // twice a second for 8 s: within 120 a minute
    std::vector<std::vector<double>> latency(static_cast<size_t>(readers));
    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> t;
    const auto start = Clock::now();
    for (int i = 0; i < readers; ++i)
      t.emplace_back([&, i] {
        const int port = copies.ports[static_cast<size_t>(i) % 3];
        const std::string auth = "Authorization: Bearer " + tokens[static_cast<size_t>(i)] + "\r\n";
        const std::string expected = Record(i, 0);
        // Spread over the first half second, then every 500 ms.
        auto next = start + std::chrono::milliseconds(2 * i);
        for (int r = 0; r < kReads; ++r) {
          std::this_thread::sleep_until(next);
          next += std::chrono::milliseconds(500);
          const auto a = RawRequest(port, "GET", "/v1/record", auth, "", SourceOf(i));
          if (a.status != 200) ++failed;
          else if (a.body != expected) ++wrong;
          latency[static_cast<size_t>(i)].push_back(a.seconds);
        }
      });
    for (auto& th : t) th.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long signedIn = load.ok;
    load.Stop();
    std::vector<double> all;
    for (const auto& l : latency) all.insert(all.end(), l.begin(), l.end());
    if (wrong || failed) {
      const std::string why = std::to_string(wrong) + " wrong records, " + std::to_string(failed) + " failed reads";
      state.SkipWithError(why.c_str());
    }
    state.counters["reads_per_s"] = static_cast<double>(all.size()) / elapsed;
    state.counters["read_p50_ms"] = 1000 * Percentile(all, 0.5);
    state.counters["read_p99_ms"] = 1000 * Percentile(all, 0.99);
    state.counters["read_max_ms"] = 1000 * Percentile(all, 1.0);
    state.counters["signins_per_s"] = static_cast<double>(signedIn) / elapsed;
    state.counters["signin_503"] = static_cast<double>(load.busy);
  }
}

void BM_SignInsPostgres(benchmark::State& state) { RunSignIns(state, "postgres"); }
void BM_SignInsSqlite(benchmark::State& state) { RunSignIns(state, "sqlite"); }
void BM_RestoreReadsBesideSignIns(benchmark::State& state) { RunRestoreReads(state); }
BENCHMARK(BM_SignInsPostgres)->Arg(4)->Arg(8)->Arg(15)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SignInsSqlite)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
// 256 readers; each copy's hashing pool of 2 processes (three copies on one machine share its cores).
BENCHMARK(BM_RestoreReadsBesideSignIns)->Args({256, 2})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_LoadSqlite(benchmark::State& state) { RunLoad(state, "sqlite"); }
void BM_LoadPostgres(benchmark::State& state) { RunLoad(state, "postgres"); }
BENCHMARK(BM_LoadSqlite)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPostgres)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
