// The window left alone: the game's share of a core over ten seconds, on the
// play screen of a new game (blue orbs coming every 3 s, their countdown
// ticking), with 572 orbs waiting (every tier full, nothing coming) and with
// 5,000, with network time from the backend on loopback. Beyond that, the
// main character's gentle sway is the one thing that moves.
//
//   BM_IdleWindow/ORBS/0  this build's orbshrine (ORBS: 0 a new game, 1 the 572 orbs, 2 5,000)
//   BM_IdleWindow/ORBS/1  $ORB_BASELINE_BIN (another build, side by side)
//
// The same with no network time: the play screen's network error overlay,
// the back-off's retries going out, nothing else due.
//
//   BM_IdleOffline/ORBS/HANG/0  this build (ORBS as above; HANG 0: every
//                               request refused at once, 1: a server that
//                               takes the request and never answers, measured
//                               from its first failure on)
//   BM_IdleOffline/ORBS/HANG/1  $ORB_BASELINE_BIN
//   BM_IdleBareWindow           the floor: a bare SDL window showing a
//                               picture of the same screen, redrawn only when
//                               the display asks
// Needs a display (run under xvfb-run) and the backend beside the game.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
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

// A local port that refuses every connection (bound, never listening), or
// one that takes every connection and never answers (listening, never read).
struct DeadPort {
  int fd = -1;
  int port = 0;
  explicit DeadPort(bool listens) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || (listens && listen(fd, 64) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    port = ntohs(a.sin_port);
  }
  ~DeadPort() {
    if (fd >= 0) close(fd);
  }
};

// The saved game: a new one (no orbs), or the late game with `orbs` waiting
// (every tier at its capacity at least, beyond that blue orbs). Online, the
// first network time fills the late game's tiers; offline the counts are
// stored as a player who was last online would have them.
std::string SeedScript(int orbs, bool offline) {
  if (orbs == 0)
    return "pref-set FIRST_PLAY int 1\npref-set SCORE string 1000\npref-set LEVEL_VELKA int 1\n"
           "pref-set main_chara string VELKA\n";
  std::string s = bench::FullGameScript();
  if (!offline && orbs <= 572) return s;
  // The late game's capacities, 3 s to 12 h.
  const int full[] = {135, 111, 79, 140, 51, 56};
  for (size_t i = 0; i < keys::GameManagerKeys::KEYS_ORB.size(); ++i) {
    const int n = i == 0 ? full[0] + orbs - 572 : full[i];
    s += std::string("pref-set ") + keys::GameManagerKeys::KEYS_ORB[i] + " int " + std::to_string(n) + "\n";
  }
  return s;
}

// Lets the process settle `settle` seconds, reads its share of a core over
// the next ten and ends it. False when it was not running.
bool ShareOfACore(benchmark::State& state, pid_t pid, int settle, double& share) {
  std::this_thread::sleep_for(std::chrono::seconds(settle));
  const double c0 = CpuSeconds(pid);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double c1 = CpuSeconds(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (c0 < 0 || c1 < 0) return false;
  share = (c1 - c0) / wall;
  state.SetIterationTime(wall);
  return true;
}

// Starts `bin` on the saved game and reads its share of a core once it
// has settled: past the start and the first network time (the tiers fill),
// or the first failed round.
void MeasureIdle(benchmark::State& state, const std::string& bin, const std::string& seedScript,
                 const std::vector<std::string>& env, int settle = 5) {
  double share = 0;
  for (auto _ : state) {
    bench::BenchDir dir("idle");
    const std::string data = dir.path + "/data";
    // The saved game, made with the headless runner.
    const std::string seed = dir.path + "/seed.txt";
    std::ofstream(seed) << seedScript;
    const pid_t s = Spawn({bin, "--headless", "--data-dir", data, "--script", seed}, dir.path + "/seed.log");
    waitpid(s, nullptr, 0);
    const pid_t game = Spawn({bin, "--data-dir", data}, dir.path + "/game.log", env);
    if (!ShareOfACore(state, game, settle, share)) return state.SkipWithError("the game did not run");
  }
  state.counters["core %"] = 100 * share;
}

const int kOrbs[] = {0, 572, 5000};

// The binary to measure, or why there is none.
std::string GameBinary(bool baseline, std::string& error) {
  const char* other = std::getenv("ORB_BASELINE_BIN");
  if (baseline && (!other || !*other)) error = "set ORB_BASELINE_BIN to the baseline build's orbshrine";
  else if (!std::getenv("DISPLAY")) error = "no display: run under xvfb-run";
  return baseline ? (other ? other : "") : std::string(ORB_BINARY_DIR) + "/orbshrine";
}

std::string Endpoint(int port) { return "http://127.0.0.1:" + std::to_string(port); }

std::vector<std::string> GameEnv(const std::string& endpoint) {
  return {"ORBSHRINE_TIME_ENDPOINT_1=" + endpoint, "ORBSHRINE_TIME_ENDPOINT_3=" + endpoint, "SDL_AUDIODRIVER=dummy"};
}

std::string OrbsLabel(int orbs) { return orbs == 0 ? "a new game" : std::to_string(orbs) + " orbs waiting"; }

void BM_IdleWindow(benchmark::State& state) {
  const int orbs = kOrbs[state.range(0)];
  const bool baseline = state.range(1) != 0;
  std::string error;
  const std::string bin = GameBinary(baseline, error);
  if (!error.empty()) return state.SkipWithError(error.c_str());
  static Backend backend;
  if (!backend.port) return state.SkipWithError("the backend did not start");
  MeasureIdle(state, bin, SeedScript(orbs, false), GameEnv(Endpoint(backend.port)));
  state.SetLabel(std::string(baseline ? "baseline" : "this build") + ", " + OrbsLabel(orbs));
}
BENCHMARK(BM_IdleWindow)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_IdleOffline(benchmark::State& state) {
  const int orbs = kOrbs[state.range(0)];
  const bool hang = state.range(1) != 0;
  const bool baseline = state.range(2) != 0;
  std::string error;
  const std::string bin = GameBinary(baseline, error);
  if (!error.empty()) return state.SkipWithError(error.c_str());
  const DeadPort dead(hang);
  if (!dead.port) return state.SkipWithError("no local port for the missing server");
  // A request nobody answers fails at the shipped timeout (10 s): the
  // overlay shows from then on, a retry open most of the time.
  MeasureIdle(state, bin, SeedScript(orbs, true), GameEnv(Endpoint(dead.port)), hang ? 12 : 5);
  state.SetLabel(std::string(baseline ? "baseline" : "this build") + ", " + OrbsLabel(orbs) +
                 (hang ? ", the server never answers" : ", every request refused"));
}
BENCHMARK(BM_IdleOffline)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// What a window that shows a still picture costs: this program, run with
// --bare-window PNG, opens the game's window, shows the picture once and
// then only waits for the display's events, drawing again when asked.
int BareWindow(const char* png) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 450, 800,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Surface* loaded = IMG_Load(png);
  SDL_Surface* picture = loaded && win ? SDL_ConvertSurfaceFormat(loaded, SDL_GetWindowPixelFormat(win), 0) : nullptr;
  SDL_FreeSurface(loaded);
  if (!picture) return 1;
  auto show = [&] {
    SDL_Surface* out = SDL_GetWindowSurface(win);
    if (!out) return;
    SDL_BlitScaled(picture, nullptr, out, nullptr);
    SDL_UpdateWindowSurface(win);
  };
  show();
  for (SDL_Event e; SDL_WaitEvent(&e);) {
    if (e.type == SDL_QUIT) break;
    if (e.type == SDL_WINDOWEVENT) show();
  }
  SDL_FreeSurface(picture);
  SDL_DestroyWindow(win);
  SDL_Quit();
  return 0;
}

void BM_IdleBareWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display: run under xvfb-run");
  bench::BenchDir dir("bare-idle");
  // The offline screen at 572 orbs, as the headless runner draws it.
  const std::string script = dir.path + "/shot.txt", png = dir.path + "/offline.png";
  std::ofstream(script) << SeedScript(572, true) << "time-fail\nframes 2\nscreenshot " << png << "\n";
  const std::string bin = std::string(ORB_BINARY_DIR) + "/orbshrine";
  const pid_t s =
      Spawn({bin, "--headless", "--data-dir", dir.path + "/data", "--script", script}, dir.path + "/shot.log");
  waitpid(s, nullptr, 0);
  double share = 0;
  for (auto _ : state) {
    const pid_t bare =
        Spawn({"/proc/self/exe", "--bare-window", png}, dir.path + "/bare.log", {"SDL_AUDIODRIVER=dummy"});
    if (!ShareOfACore(state, bare, 5, share)) return state.SkipWithError("the bare window did not run");
  }
  state.counters["core %"] = 100 * share;
  state.SetLabel("a still picture of the offline screen");
}
BENCHMARK(BM_IdleBareWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

// `idle_bench --print-seed` writes the 572-orb game's seed script, for
// profiling the same window by hand; `--bare-window PNG` is the floor's program.
int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--print-seed") {
    std::fputs(orb::bench::FullGameScript().c_str(), stdout);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--bare-window") return BareWindow(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
