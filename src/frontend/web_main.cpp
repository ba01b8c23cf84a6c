// orbshrine in a web page (scripts/web.sh builds it). Before main() runs, the
// page's script (web/pre.js) has taken the browser's lock on the saved game
// and loaded it from IndexedDB into kSaveDir; every commit of the store is
// copied back from there, and a copy that fails is told to the player.
#include <emscripten.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/orb_manager.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "frontend/web_keyboard.h"
#include "frontend/window.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/sqlite_prefs.h"

namespace {

constexpr const char* kSaveDir = "/orbshrine";
constexpr const char* kAssetDir = "/assets";
// Packed into the page's data by `scripts/web.sh --settings FILE`.
constexpr const char* kSettingsFile = "/settings.json";

// The page's one session. The page's script reaches it through the exported
// functions below, which is why it sits here rather than on main's stack; it
// is never freed, as the page ends without running anything after it.
orb::frontend::GameSession* g_session = nullptr;
// Seconds of work of the recent frames, for the probe.
std::vector<double>* g_frameSeconds = nullptr;
constexpr size_t kFramesKept = 600;

void ShowProblem(const std::string& message) {
  EM_ASM({ Module.orbShowProblem(UTF8ToString($0)); }, message.c_str());
}

}  // namespace

// The page tells the game's log what became of its storage.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_log(int level, const char* message) {
  if (!g_session) return;
  const auto l = level >= 2 ? orb::platform::LogLevel::Error
                            : level == 1 ? orb::platform::LogLevel::Warning : orb::platform::LogLevel::Info;
  g_session->log().Write(l, message);
}

// The page's copy of the store to IndexedDB: 0 it landed, 1 the browser's
// storage is full, 2 it failed otherwise. The game shows it as it shows a
// failed flush, in the player's language.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_copy_problem(int problem) {
  auto* store = g_session ? dynamic_cast<orb::platform::SqlitePrefs*>(&g_session->prefs()) : nullptr;
  if (!store) return;
  store->SetLastingCopyProblem(problem == 0   ? orb::platform::SaveProblem::None
                               : problem == 1 ? orb::platform::SaveProblem::DiskFull
                                              : orb::platform::SaveProblem::Failed);
}

// The page is going away: what is still held in memory is committed (and so
// copied to the browser's storage) while the page can still do it. At once:
// while the frames hold flushes, a Flush would only wait for a frame that
// may never come.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_flush() {
  if (auto* store = g_session ? dynamic_cast<orb::platform::SqlitePrefs*>(&g_session->prefs()) : nullptr)
    store->FlushNow();
}

namespace {

nlohmann::json NodeState(const orb::engine::Node& n) {
  const orb::engine::Rect r = n.WorldRect();
  nlohmann::json j = {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
  if (n.text) j["text"] = n.text->text;
  // A password field's text is not the automation's to read.
  if (n.input && !n.input->password) {
    j["text"] = n.input->text;
    j["composing"] = n.input->composition;
  }
  if (n.button) j["interactable"] = n.button->interactable;
  return j;
}

nlohmann::json FrameStats(bool reset) {
  std::vector<double> ms = *g_frameSeconds;
  if (reset) g_frameSeconds->clear();
  if (ms.empty()) return {{"count", 0}};
  for (double& v : ms) v *= 1000;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  return {{"count", ms.size()}, {"mean", sum / ms.size()}, {"p50", at(0.5)}, {"p95", at(0.95)}, {"max", ms.back()}};
}

}  // namespace

// What the page's automation (the browser test, the benchmark) reads of the
// game, as JSON: the scene, whether the game is paused and its clock, the
// text field that has the keyboard, the
// waiting and flying orbs, the objects at the
// given paths (their place on the 720x1280 canvas, text and what an input
// method is composing there, whether usable),
// stored values, and the work time of the recent frames. Read only: it
// changes nothing but, when asked, the frame record.
//   {"nodes": ["CanvasGame/TextScore"], "prefs": ["SCORE"], "resetFrames": true}
extern "C" EMSCRIPTEN_KEEPALIVE const char* orb_web_probe(const char* request) {
  static std::string answer;
  const nlohmann::json req = nlohmann::json::parse(request, nullptr, false);
  nlohmann::json out = nlohmann::json::object();
  orb::engine::Scene* scene = g_session ? g_session->app().scene() : nullptr;
  out["scene"] = scene ? scene->name() : "";
  if (g_session) {
    out["paused"] = g_session->app().paused();
    out["clock"] = g_session->app().realtimeSinceStartup();
    const orb::engine::Node* focus = g_session->app().focusedInput();
    out["focus"] = focus ? focus->Path() : "";
  }
  if (scene) {
    nlohmann::json orbs = nlohmann::json::array();
    std::vector<const orb::engine::Node*> stack{&scene->root()};
    while (!stack.empty()) {
      const orb::engine::Node* n = stack.back();
      stack.pop_back();
      if (!n->ActiveInHierarchy() || n->destroyed()) continue;
      if (const auto* om = n->Get<orb::OrbManager>()) {
        const orb::engine::Rect r = n->WorldRect();
        orbs.push_back({{"kind", static_cast<int>(om->orbKind)}, {"orbs", om->howManyOrb},
                        {"x", r.x + r.w / 2}, {"y", r.y + r.h / 2}, {"collecting", om->collecting()}});
      }
      for (const auto& c : n->children()) stack.push_back(c.get());
    }
    out["orbs"] = std::move(orbs);
    nlohmann::json nodes = nlohmann::json::object();
    if (req.is_object() && req.contains("nodes") && req["nodes"].is_array()) {
      for (const auto& p : req["nodes"]) {
        if (!p.is_string()) continue;
        const orb::engine::PathMatch m = scene->FindPath(p.get<std::string>(), false);
        nodes[p.get<std::string>()] = m.nodes.size() == 1 ? NodeState(*m.nodes[0]) : nlohmann::json();
      }
    }
    out["nodes"] = std::move(nodes);
  }
  if (g_session && req.is_object() && req.contains("prefs") && req["prefs"].is_array()) {
    nlohmann::json prefs = nlohmann::json::object();
    for (const auto& k : req["prefs"]) {
      if (!k.is_string()) continue;
      const auto v = g_session->prefs().Raw(k.get<std::string>());
      prefs[k.get<std::string>()] = v ? nlohmann::json(orb::platform::PrefValueToText(*v)) : nlohmann::json();
    }
    out["prefs"] = std::move(prefs);
  }
  if (g_frameSeconds) out["frames"] = FrameStats(req.is_object() && req.value("resetFrames", false));
  answer = out.dump();
  return answer.c_str();
}

int main() {
  orb::frontend::SessionOptions opts;
  opts.dataDir = kSaveDir;
  opts.assetDir = kAssetDir;
  // Every log line goes to the browser's console.
  opts.logFile = "/dev/stdout";
  std::error_code ec;
  if (std::filesystem::is_regular_file(kSettingsFile, ec)) opts.settingsFile = kSettingsFile;
  opts.afterCommit = [] { EM_ASM({ Module.orbSaveSync(); }); };

  g_session = new orb::frontend::GameSession(opts);
  std::string error;
  if (!g_session->Open(error)) {
    ShowProblem(error);
    return 3;
  }
  EM_ASM({ Module.orbSaveOpened(); });

  orb::frontend::WindowOptions w;
  w.render.assetDir = kAssetDir;
  w.width = EM_ASM_INT({ return window.innerWidth; });
  w.height = EM_ASM_INT({ return window.innerHeight; });
  g_session->Drive(w);
  orb::frontend::AttachPageKeyboard(g_session->app(), w);
  g_frameSeconds = new std::vector<double>();
  w.afterFrame = [](double seconds) {
    if (g_frameSeconds->size() >= kFramesKept) g_frameSeconds->erase(g_frameSeconds->begin());
    g_frameSeconds->push_back(seconds);
  };
  g_session->Start();
  const int rc = orb::frontend::RunWindow(g_session->app(), w);
  if (rc != 0) ShowProblem("The game cannot draw in this browser (WebGL is off or not supported).");
  return rc;
}
