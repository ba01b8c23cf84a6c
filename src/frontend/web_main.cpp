// orbshrine in a web page (scripts/web.sh builds it). Before main() runs, the
// page's script (web/pre.js) has taken the browser's lock on the saved game
// and loaded it from IndexedDB into kSaveDir; every commit of the store is
// copied back from there, and a copy that fails is told to the player.
#include <emscripten.h>

#include <filesystem>
#include <string>

#include "engine/app.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "frontend/window.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

constexpr const char* kSaveDir = "/orbshrine";
constexpr const char* kAssetDir = "/assets";
// Packed into the page's data by `scripts/web.sh --settings FILE`.
constexpr const char* kSettingsFile = "/settings.json";

// The page's one session. The page's script reaches it through the exported
// functions below, which is why it sits here rather than on main's stack; it
// is never freed, as the page ends without running anything after it.
orb::frontend::GameSession* g_session = nullptr;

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

// The page is going away: what is still held in memory is committed (and so
// copied to the browser's storage) while the page can still do it.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_flush() {
  if (g_session) g_session->prefs().Flush();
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
  w.betweenFrames = [] { g_session->PollNetwork(); };
  g_session->Start();
  const int rc = orb::frontend::RunWindow(g_session->app(), w);
  if (rc != 0) ShowProblem("The game cannot draw in this browser (WebGL is off or not supported).");
  return rc;
}
