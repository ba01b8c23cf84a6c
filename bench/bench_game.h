#pragma once
// What the benchmarks of the play screen share: a folder on a real disk, the
// late game with every tier at its largest capacity (572 orbs), and the game
// on a store of the benchmark's choosing.
//
// The same sources build against the tree before frames grouped their saves
// (-DORB_BASELINE), so that the figures and their baselines come from one
// run of one benchmark; see docs/performance.md.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "core/network_time.h"
#include "core/orb_manager.h"
#include "core/services.h"
#include "data/chara.h"
#include "data/data_table.h"
#include "data/facility.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "platform/device.h"
#include "platform/fake_http.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "scenes/game_registry.h"

namespace orb::bench {

// $ORB_BENCH_DIR, else a fresh folder under the current directory: /tmp may
// live in memory, where a disk sync costs nothing.
struct BenchDir {
  std::string path;
  explicit BenchDir(const char* name = "bench") {
    const char* base = std::getenv("ORB_BENCH_DIR");
    std::string tmpl = (std::filesystem::path(base ? base : ".") / (std::string(name) + "-XXXXXX")).string();
    path = mkdtemp(tmpl.data()) ? tmpl : ".";
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

constexpr double kNetworkTime = 1704034800;

// Every facility and character at level 100, every tier overdue by a month.
inline std::vector<std::pair<std::string, std::string>> FullGameValues() {
  std::vector<std::pair<std::string, std::string>> v;
  v.push_back({"FIRST_PLAY", "int 1"});
  v.push_back({"SCORE", "string 123456789"});
  v.push_back({"main_chara", "string VELKA"});
  for (const auto& f : CmnFacility::Catalogue()) v.push_back({f.key, "int 100"});
  const DataTable& t = CmnChara::tableChara();
  for (size_t r = 0; r < t.rowCount(); ++r) v.push_back({std::string("LEVEL_") + t.Cell(r, "ID"), "int 100"});
  const std::string longAgo = EncodePackedTime(UnixTimeToDateTime(kNetworkTime - 30 * 86400));
  for (const char* k : keys::GameManagerKeys::KEYS_TIME) v.push_back({k, "string " + longAgo});
  return v;
}

inline void SeedFullGame(platform::PrefStore& prefs) {
  for (const auto& [key, typed] : FullGameValues()) {
    const std::string value = typed.substr(typed.find(' ') + 1);
    if (typed.rfind("int ", 0) == 0) prefs.SetInt(key, std::stoi(value));
    else prefs.SetString(key, value);
  }
}

// The same as pref-set lines of a headless script.
inline std::string FullGameScript() {
  std::string s;
  for (const auto& [key, typed] : FullGameValues()) s += "pref-set " + key + " " + typed + "\n";
  return s;
}

// The play scene on `prefs`, with network time answering at once (or, not
// `online`, failing: then no orb ever comes due).
struct BenchGame {
  platform::PrefStore& prefs;
  platform::FakeHttpClient http;
  platform::FixedDevice device;
  platform::Log log;
  platform::Settings settings = platform::Settings::Defaults();
  std::unique_ptr<engine::App> app = std::make_unique<engine::App>();

  explicit BenchGame(platform::PrefStore& p, bool online = true) : prefs(p) {
    http.SetHandler([online](const std::string&) {
      return online ? platform::FakeHttpClient::Ok("{\"st\": 1704034800}") : platform::FakeHttpClient::Fail("offline");
    });
    GameServices& sv = Services(*app);
    sv.prefs = &prefs;
    sv.http = &http;
    sv.device = &device;
    sv.log = &log;
    sv.settings = &settings;
    RegisterGame(*app);
    app->LoadScene(0);
    app->ApplyPendingLoad();
  }
  void Frame() {
    http.Poll();
    app->Step(1.f / 60);
  }
  GameManager& gm() { return *app->scene()->Find("GameManager")->Get<GameManager>(); }
  int OrbsWaiting() {
    int n = 0;
    for (int c : gm().currentOrb) n += c;
    return n;
  }
};

// Canvas points where a finger meets each waiting orb of `kind`: the newest
// `n` that can be reached, each at the first point of a 5 x 5 grid over it
// that no other object covers.
inline std::vector<engine::Vec2> OrbPoints(engine::App& app, ORB_KIND kind, size_t n) {
  std::vector<engine::Vec2> points;
  std::vector<engine::Node*> stack{&app.scene()->root()};
  std::vector<engine::Node*> orbs;
  while (!stack.empty()) {
    engine::Node* node = stack.back();
    stack.pop_back();
    if (!node->activeSelf()) continue;
    if (auto* om = node->Get<OrbManager>(); om && !node->destroyed() && !om->collecting() && om->orbKind == kind)
      orbs.push_back(node);
    for (auto it = node->children().rbegin(); it != node->children().rend(); ++it) stack.push_back(it->get());
  }
  // The newest orbs are on top.
  for (auto it = orbs.rbegin(); it != orbs.rend() && points.size() < n; ++it) {
    const engine::Rect r = (*it)->WorldRect();
    for (int g = 0; g < 25; ++g) {
      const engine::Vec2 q{r.x + r.w * (1 + g % 5) / 6, r.y + r.h * (1 + g / 5) / 6};
      if (app.HitTest(q) == *it) {
        points.push_back(q);
        break;
      }
    }
  }
  return points;
}

}  // namespace orb::bench
