// The headless runner as a simulator: `wait 3600` on the play screen, with no
// orbs coming (every tier full, 572 orbs) and on an emptied screen where the
// blue tier keeps filling. The counter is virtual seconds per real second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "bench_game.h"
#include "frontend/headless.h"
#include "frontend/render.h"
#include "frontend/session.h"

namespace {

using namespace orb;

// Goes through a file because LineReader takes a descriptor. The unnamed ofstream closes at the
// end of its statement, so the text is on file before it is opened for reading. Each call
// overwrites the last script; the session's state carries on.
int RunScript(frontend::ScriptRunner& runner, const std::string& file, const std::string& text) {
  std::ofstream(file) << text;
  const int fd = ::open(file.c_str(), O_RDONLY);
  frontend::LineReader lines(fd);
  std::ostringstream out, err;
  const int rc = runner.Run(lines, out, err);
  ::close(fd);
  return rc;
}

void BM_HeadlessWait(benchmark::State& state) {
  const bool full = state.range(0) != 0;
  // Declared before the session, so the folder is removed only after the session is gone.
  bench::BenchDir dir("wait");
  frontend::SessionOptions o;
  o.headless = true;
  o.dataDir = dir.path + "/data";
  o.seed = 1;
  o.seedGiven = true;
  frontend::GameSession session(o);
  std::string error;
  if (!session.Open(error)) return state.SkipWithError(error.c_str());
  frontend::RenderConfig render;
  frontend::ScriptRunner runner(session, render);
  const std::string script = dir.path + "/script.txt";
  const std::string seed = full ? bench::FullGameScript()
                                : "pref-set FIRST_PLAY int 1\npref-set SCORE string 1000\npref-set LEVEL_VELKA int 1\n"
                                  "pref-set FCLT_TORO int 1\npref-set main_chara string VELKA\n";
  // Seeding, the clock and three frames run untimed, leaving only the waits in the loop.
  if (RunScript(runner, script, seed + "time 1704034800\nframes 3\n") != 0) return state.SkipWithError("setup failed");
  for (auto _ : state) {
    if (RunScript(runner, script, "wait 3600\n") != 0) return state.SkipWithError("wait failed");
  }
  int orbs = 0;
  // Read from the preferences rather than the scene; a missing key adds 0.
  for (const char* key : keys::GameManagerKeys::KEYS_ORB) orbs += session.prefs().GetInt(key, 0);
  state.counters["orbs"] = orbs;
  // kIsRate divides by elapsed time, which UseRealTime makes wall time: 10 waits in 2 s would show
  // 18000.
  state.counters["x real time"] =
      benchmark::Counter(3600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessWait)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
