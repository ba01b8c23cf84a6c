// The window left alone: the game's share of a core over ten seconds, on the
// play screen of a new game (blue orbs coming every 3 s, their countdown
// ticking) and with 572 orbs waiting (every tier full, nothing coming), with
// network time from the backend on loopback. Beyond that, the main
// character's gentle sway is the one thing that moves.
//
//   BM_IdleWindow/FULL/0  this build's orbshrine (FULL: 0 a new game, 1 the 572 orbs)
//   BM_IdleWindow/FULL/1  $ORB_BASELINE_BIN (another build, side by side)
// Needs a display (run under xvfb-run) and the backend beside the game.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "bench_game.h"

namespace {

using namespace orb;

pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::fopen(out.c_str(), "w");
    if (f) dup2(fileno(f), 1), dup2(fileno(f), 2);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> c;
    for (const auto& a : args) c.push_back(const_cast<char*>(a.c_str()));
    c.push_back(nullptr);
    execv(c[0], c.data());
    _exit(127);
  }
  return pid;
}

std::string ReadAll(const std::string& f) {
  std::ifstream in(f);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// utime + stime of every thread, in seconds.
double CpuSeconds(pid_t pid) {
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Backend {
  bench::BenchDir dir{"idle-backend"};
  pid_t pid = -1;
  int port = 0;
  Backend() {
    const std::string log = dir.path + "/log.txt";
    pid = Spawn({std::string(ORB_BINARY_DIR) + "/server/orbshrine-cloud", "--port", "0", "--data-dir", dir.path}, log);
    for (int i = 0; i < 300 && !port; ++i) {
      std::smatch m;
      const std::string text = ReadAll(log);
      if (std::regex_search(text, m, std::regex("listening on http://[^ ]+:([0-9]+) "))) port = std::stoi(m[1]);
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Backend() {
    if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
  }
};

void BM_IdleWindow(benchmark::State& state) {
  const bool full = state.range(0) != 0;
  const bool baseline = state.range(1) != 0;
  const char* other = std::getenv("ORB_BASELINE_BIN");
  if (baseline && (!other || !*other)) return state.SkipWithError("set ORB_BASELINE_BIN to the baseline build's orbshrine");
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display: run under xvfb-run");
  const std::string bin = baseline ? other : std::string(ORB_BINARY_DIR) + "/orbshrine";
  static Backend backend;
  if (!backend.port) return state.SkipWithError("the backend did not start");
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(backend.port);
  const std::vector<std::string> env = {"ORBSHRINE_TIME_ENDPOINT_1=" + endpoint, "ORBSHRINE_TIME_ENDPOINT_3=" + endpoint,
                                        "SDL_AUDIODRIVER=dummy"};
  double share = 0;
  for (auto _ : state) {
    bench::BenchDir dir("idle");
    const std::string data = dir.path + "/data";
    // The saved game, made with the headless runner.
    const std::string seed = dir.path + "/seed.txt";
    std::ofstream(seed) << (full ? bench::FullGameScript()
                                 : "pref-set FIRST_PLAY int 1\npref-set SCORE string 1000\npref-set LEVEL_VELKA int 1\n"
                                   "pref-set main_chara string VELKA\n");
    const pid_t s = Spawn({bin, "--headless", "--data-dir", data, "--script", seed}, dir.path + "/seed.log");
    waitpid(s, nullptr, 0);
    const pid_t game = Spawn({bin, "--data-dir", data}, dir.path + "/game.log", env);
    // Past the start and the first network time (the tiers fill).
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double c0 = CpuSeconds(game);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double c1 = CpuSeconds(game);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kill(game, SIGTERM);
    waitpid(game, nullptr, 0);
    if (c0 < 0 || c1 < 0) return state.SkipWithError("the game did not run");
    share = (c1 - c0) / wall;
    state.SetIterationTime(wall);
  }
  state.counters["core %"] = 100 * share;
  state.SetLabel(std::string(baseline ? "baseline" : "this build") + (full ? ", 572 orbs waiting" : ", a new game"));
}
BENCHMARK(BM_IdleWindow)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

// `idle_bench --print-seed` writes the 572-orb game's seed script, for
// profiling the same window by hand.
int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--print-seed") {
    std::fputs(orb::bench::FullGameScript().c_str(), stdout);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
