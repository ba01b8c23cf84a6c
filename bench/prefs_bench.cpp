// Cost of the preference store on the paths the play screen uses: the flush
// after an orb is collected (score, six counts, six reference times), a read,
// and for scale a plain write + fsync of the same bytes.
//
// Runs in $ORB_BENCH_DIR, else in a fresh folder under the current directory:
// /tmp may live in memory, where fsync costs nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/encodings.h"
#include "core/keys.h"
#include "platform/log.h"
#include "platform/sqlite_prefs.h"

namespace {

using orb::keys::GameManagerKeys;

struct BenchDir {
  std::string path;
  BenchDir() {
    const char* base = std::getenv("ORB_BENCH_DIR");
    std::string tmpl = (std::filesystem::path(base ? base : ".") / "prefs-bench-XXXXXX").string();
    path = mkdtemp(tmpl.data()) ? tmpl : ".";
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// One orb collected: the state save writes every tier, as the play screen does.
void WriteOrbState(orb::platform::PrefStore& prefs, int64_t score, orb::DateTime now) {
  prefs.SetString(GameManagerKeys::KEY_SCORE, orb::EncodeInt64(score));
  for (int t = 0; t < 6; ++t) {
    prefs.SetInt(GameManagerKeys::KEYS_ORB[t], static_cast<int32_t>(score % 7) + t);
    prefs.SetString(GameManagerKeys::KEYS_TIME[t], orb::EncodePackedTime(now.AddSeconds(-t)));
  }
}

std::string OrbStateBytes(int64_t score, orb::DateTime now) {
  std::string bytes = std::string(GameManagerKeys::KEY_SCORE) + orb::EncodeInt64(score);
  for (int t = 0; t < 6; ++t) {
    bytes += GameManagerKeys::KEYS_ORB[t] + std::to_string(score % 7 + t);
    bytes += GameManagerKeys::KEYS_TIME[t] + orb::EncodePackedTime(now.AddSeconds(-t));
  }
  return bytes;
}

void BM_FlushOrbCollection(benchmark::State& state) {
  BenchDir dir;
  orb::platform::Log log;
  auto opened = orb::platform::SqlitePrefs::Open(dir.path, log);
  if (!opened.store) {
    state.SkipWithError(opened.refusal.c_str());
    return;
  }
  auto& prefs = *opened.store;
  orb::DateTime now = orb::DateTime::FromCivil(2024, 1, 1, 12, 0, 0, 1);
  int64_t score = 1'000'000;
  WriteOrbState(prefs, score, now);
  prefs.Flush();
  for (auto _ : state) {
    score += 37;
    now = now.AddSeconds(3);
    WriteOrbState(prefs, score, now);
    if (!prefs.Flush()) state.SkipWithError("flush failed");
  }
}
BENCHMARK(BM_FlushOrbCollection)->Unit(benchmark::kMicrosecond);

void BM_ReadKey(benchmark::State& state) {
  BenchDir dir;
  orb::platform::Log log;
  auto opened = orb::platform::SqlitePrefs::Open(dir.path, log);
  if (!opened.store) {
    state.SkipWithError(opened.refusal.c_str());
    return;
  }
  auto& prefs = *opened.store;
  WriteOrbState(prefs, 123'456'789, orb::DateTime::FromCivil(2024, 1, 1, 12, 0, 0, 1));
  prefs.Flush();
  for (auto _ : state) {
    benchmark::DoNotOptimize(prefs.GetString(GameManagerKeys::KEY_SCORE, GameManagerKeys::DEF_SCORE));
    benchmark::DoNotOptimize(prefs.GetInt(GameManagerKeys::KEY_ORB_12H, GameManagerKeys::DEF_ORB));
  }
  state.SetLabel("one string + one int");
}
BENCHMARK(BM_ReadKey);

void BM_PlainWriteFsync(benchmark::State& state) {
  BenchDir dir;
  const std::string file = dir.path + "/plain.bin";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    state.SkipWithError("cannot create file");
    return;
  }
  const std::string bytes = OrbStateBytes(1'000'000, orb::DateTime::FromCivil(2024, 1, 1, 12, 0, 0, 1));
  for (auto _ : state) {
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("write failed");
    }
  }
  ::close(fd);
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_PlainWriteFsync)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
