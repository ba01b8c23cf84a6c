// orbshrine in a web page (scripts/web.sh builds it). Before main() runs, the
// page's script (web/pre.js) has taken the browser's lock on the saved game
// and loaded it from IndexedDB into kSaveDir; every commit of the store and
// every change to its local backups is copied back from there, and a copy
// that fails is told to the player. Where the browser keeps nothing (no
// IndexedDB, or it refused to open, or the stored game could not be read)
// the game runs all the same, saving nothing, and says so.
#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/keys.h"
#include "core/orb_manager.h"
#include "core/services.h"
#include "data/lang.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "frontend/web_keyboard.h"
#include "frontend/window.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/sqlite_prefs.h"
#include "platform/web_player_files.h"
#include "scenes/saved_game_actions.h"

namespace {

constexpr const char* kSaveDir = "/orbshrine";
constexpr const char* kAssetDir = "/assets";
// Packed into the page's data by `scripts/web.sh --settings FILE`.
constexpr const char* kSettingsFile = "/settings.json";

// The recent turns of the loop, for the probe: the seconds of work of each,
// and whether it drew (most turns of a still screen draw nothing).
struct Turn {
  double seconds;
  bool drew;
};
constexpr size_t kTurnsKept = 3600;

void ShowProblem(const std::string& message) {
  EM_ASM({ Module.orbShowProblem(UTF8ToString($0)); }, message.c_str());
}

// The page's one session, and what the page follows of it. The page's
// script reaches it through the exported functions below, which take no
// context of their own, so the page is the one object they find (`g_page`);
// it is made in main and never freed, as the page ends without running
// anything after it.
class WebPage {
 public:
  explicit WebPage(orb::frontend::SessionOptions options) : session(WithPageHooks(std::move(options))) {}

 private:
  // Made before the session, which hands it to the game.
  orb::platform::WebPlayerFiles files_;

 public:
  orb::frontend::GameSession session;
  bool opened = false;  // the session's store and App exist
  std::deque<Turn> turns;  // the recent turns of the loop, for the probe
  bool drew = false;       // the turn under way presented a frame
  bool presented = false;  // a first frame has been shown

  // The page's own notices speak the game's language: the stored choice, or
  // the device's (what the play screen decides), told again when the choice
  // changes.
  void TellPageLanguage();

 private:
  orb::frontend::SessionOptions WithPageHooks(orb::frontend::SessionOptions options);
  // The page asks the browser to keep its storage (navigator.storage.persist)
  // once the player has earned the first points of this visit in the real
  // game: not at load, where a browser that asks the player would ask before
  // there is anything to keep, nor for a welcome skipped.
  void WatchFirstPoints();

  std::optional<std::string> languageChoice_;  // "=" and the stored "lang" last told; "" when none was stored
  bool askedToKeep_ = false;
  std::optional<std::string> firstScore_;  // the score at the first commit of a played game
};

WebPage* g_page = nullptr;

orb::frontend::SessionOptions WebPage::WithPageHooks(orb::frontend::SessionOptions options) {
  options.playerFiles = &files_;
  options.afterFilesChange = [this] {
    EM_ASM({ Module.orbSaveSync(); });
    if (!session.started()) return;
    TellPageLanguage();
    if (session.options().storeLasts) WatchFirstPoints();
  };
  return options;
}

void WebPage::TellPageLanguage() {
  orb::platform::PrefStore& prefs = session.prefs();
  const std::string choice = prefs.HasKey(orb::Prefs::KEY_LANG) ? "=" + prefs.GetString(orb::Prefs::KEY_LANG, "") : "";
  if (languageChoice_ == choice) return;
  languageChoice_ = choice;
  const orb::Language lang = orb::CmnLang::JudgeLanguage(prefs, *orb::Services(session.app()).device);
  const char* tag = lang == orb::Language::jp ? "ja" : orb::IsChinese(lang) ? "zh" : "en";
  EM_ASM({ Module.orbPageLanguage(UTF8ToString($0)); }, tag);
}

void WebPage::WatchFirstPoints() {
  if (askedToKeep_) return;
  orb::platform::PrefStore& prefs = session.prefs();
  if (prefs.GetInt(orb::Prefs::KEY_FIRST_PLAY, orb::Prefs::DEF_FIRST_PLAY) != 1) return;
  const std::string score =
      prefs.GetString(orb::keys::GameManagerKeys::KEY_SCORE, orb::keys::GameManagerKeys::DEF_SCORE);
  if (!firstScore_) {
    firstScore_ = score;
    return;
  }
  if (score == *firstScore_) return;
  askedToKeep_ = true;
  EM_ASM({ Module.orbAskToKeep(); });
}

// The page's session once its store and App exist, else null.
orb::frontend::GameSession* OpenedSession() { return g_page && g_page->opened ? &g_page->session : nullptr; }

}  // namespace

// The page tells the game's log what became of its storage.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_log(int level, const char* message) {
  if (!g_page) return;
  const auto l = level >= 2 ? orb::platform::LogLevel::Error
                            : level == 1 ? orb::platform::LogLevel::Warning : orb::platform::LogLevel::Info;
  g_page->session.log().Write(l, message);
}

// The page's copy of the store to IndexedDB: 0 it landed, 1 the browser's
// storage is full, 2 it failed otherwise. The game shows it as it shows a
// failed flush, in the player's language.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_copy_problem(int problem) {
  orb::frontend::GameSession* session = OpenedSession();
  auto* store = session ? dynamic_cast<orb::platform::SqlitePrefs*>(&session->prefs()) : nullptr;
  if (!store) return;
  store->SetLastingCopyProblem(problem == 0   ? orb::platform::SaveProblem::None
                               : problem == 1 ? orb::platform::SaveProblem::DiskFull
                                              : orb::platform::SaveProblem::Failed);
}

// The file the player picked in the browser's picker (WebPlayerFiles::Pick):
// `path` is where the page put it, "" when it did not read it (`size` bytes,
// too large, or the reason `why`).
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_file_picked(const char* name, const char* path, double size,
                                                         const char* why) {
  orb::frontend::GameSession* session = OpenedSession();
  if (!session) return;
  std::string shown;
  const std::string problem =
      orb::AskPickedImport(session->app(), name, path, static_cast<uint64_t>(std::max(0.0, size)), why, shown);
  if (!problem.empty()) session->log().Warn(std::string("import: ") + name + " picked, but " + problem);
}

// How long the browser keeps the saved game: 1 it may clear it when space
// runs low, 2 it has granted to keep it (persistent storage).
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_keeping(int keeping) {
  orb::frontend::GameSession* session = OpenedSession();
  if (!session || orb::Services(session->app()).keeping == orb::SaveKeeping::NotSaved) return;
  orb::SetSaveKeeping(session->app(), keeping == 2 ? orb::SaveKeeping::Kept : orb::SaveKeeping::MayBeCleared);
}

// The page is going away: what is still held in memory is committed (and so
// copied to the browser's storage) while the page can still do it. At once:
// while the frames hold flushes, a Flush would only wait for a frame that
// may never come.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_flush() {
  orb::frontend::GameSession* session = OpenedSession();
  if (auto* store = session ? dynamic_cast<orb::platform::SqlitePrefs*>(&session->prefs()) : nullptr)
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

nlohmann::json Stats(std::vector<double> ms) {
  if (ms.empty()) return {{"count", 0}};
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  return {{"count", ms.size()}, {"mean", sum / ms.size()}, {"p50", at(0.5)}, {"p95", at(0.95)}, {"max", ms.back()}};
}

// Milliseconds of work per turn: of every turn, and apart those that drew and those that did not.
nlohmann::json FrameStats(std::deque<Turn>& turns, bool reset) {
  std::vector<double> all, drawn, still;
  for (const Turn& t : turns) {
    all.push_back(t.seconds * 1000);
    (t.drew ? drawn : still).push_back(t.seconds * 1000);
  }
  if (reset) turns.clear();
  nlohmann::json j = Stats(std::move(all));
  j["drawn"] = Stats(std::move(drawn));
  j["still"] = Stats(std::move(still));
  return j;
}

}  // namespace

// What the page's automation (the browser test, the benchmark) reads of the
// game, as JSON: the scene, whether the game is paused and its clock, the
// text field that has the keyboard, the
// waiting and flying orbs, the objects at the
// given paths (their place on the 720x1280 canvas, text and what an input
// method is composing there, whether usable),
// stored values, and the work time of the recent turns of the loop (apart,
// those that drew and those that did not). Read only: it
// changes nothing but, when asked, the frame record.
//   {"nodes": ["CanvasGame/TextScore"], "prefs": ["SCORE"], "resetFrames": true}
extern "C" EMSCRIPTEN_KEEPALIVE const char* orb_web_probe(const char* request) {
  static std::string answer;
  const nlohmann::json req = nlohmann::json::parse(request, nullptr, false);
  nlohmann::json out = nlohmann::json::object();
  orb::frontend::GameSession* session = OpenedSession();
  orb::engine::Scene* scene = session ? session->app().scene() : nullptr;
  out["scene"] = scene ? scene->name() : "";
  if (session) {
    out["paused"] = session->app().paused();
    out["clock"] = session->app().realtimeSinceStartup();
    const orb::engine::Node* focus = session->app().focusedInput();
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
  if (session && req.is_object() && req.contains("prefs") && req["prefs"].is_array()) {
    nlohmann::json prefs = nlohmann::json::object();
    for (const auto& k : req["prefs"]) {
      if (!k.is_string()) continue;
      const auto v = session->prefs().Raw(k.get<std::string>());
      prefs[k.get<std::string>()] = v ? nlohmann::json(orb::platform::PrefValueToText(*v)) : nlohmann::json();
    }
    out["prefs"] = std::move(prefs);
  }
  if (session) out["frames"] = FrameStats(g_page->turns, req.is_object() && req.value("resetFrames", false));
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
  // The page loaded the saved game into kSaveDir, or the browser keeps nothing this visit.
  opts.storeLasts = EM_ASM_INT({ return Module.orbSave.loaded ? 1 : 0; }) != 0;
  // The privacy policy is a page of its own beside this one (the build puts it there).
  opts.policyPage = emscripten_run_script_string("new URL('privacy.html', document.baseURI).href");

  g_page = new WebPage(std::move(opts));
  WebPage& page = *g_page;
  std::string error;
  if (!page.session.Open(error)) {
    ShowProblem(page.session.refusalForPlayer());
    return 3;
  }
  page.opened = true;
  page.TellPageLanguage();
  EM_ASM({ Module.orbSaveOpened(); });

  orb::frontend::WindowOptions w;
  w.render.assetDir = kAssetDir;
  w.width = EM_ASM_INT({ return window.innerWidth; });
  w.height = EM_ASM_INT({ return window.innerHeight; });
  page.session.Drive(w);
  orb::frontend::AttachPageKeyboard(page.session.app(), w);
  w.onPresent = [&page] {
    // The page's clock at the first frame the player sees (the benchmark's first frame).
    if (!page.presented) EM_ASM({ Module.orbFirstFrameAt = performance.now(); });
    page.presented = true;
    page.drew = true;
  };
  w.afterFrame = [&page](double seconds) {
    if (page.turns.size() >= kTurnsKept) page.turns.pop_front();
    page.turns.push_back({seconds, page.drew});
    page.drew = false;
  };
  page.session.Start();
  const int rc = orb::frontend::RunWindow(page.session.app(), w);
  if (rc != 0) EM_ASM({ Module.orbNotice('problem', 'noWebgl'); });
  return rc;
}
