// orbshrine: the game. Without options it opens the window; --headless plays
// the same scenes without a screen from a script; --check-data validates all
// shipped content.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>

#include "data/check_data.h"
#include "engine/app.h"
#include "frontend/asset_dir.h"
#include "frontend/fonts.h"
#include "frontend/headless.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "frontend/window.h"
#include "platform/data_dir.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "scenes/game_registry.h"

namespace {

const char* kUsage =
    "usage: orbshrine [options]\n"
    "  --headless            play without a window, reading commands from --script or stdin\n"
    "  --script FILE         commands for --headless (- is standard input)\n"
    "  --echo                with --headless: print each command, and what it prints as expect lines\n"
    "  --data-dir DIR        where the saved game lives (one folder per device)\n"
    "  --locale LOCALE       the device's system language (ja_JP, en_US, zh_CN, zh_TW, ...)\n"
    "  --tz-offset +HH:MM    the device's time zone offset from UTC\n"
    "  --device-clock S      with --headless: the device's own clock, seconds since 1970 UTC\n"
    "  --seed N              seed of every random source\n"
    "  --log FILE            write the diagnostic log lines to FILE\n"
    "  --settings FILE       settings file instead of the per-user one\n"
    "  --asset-dir DIR       pictures and sounds (default: the ones installed with the game)\n"
    "  --check-data          validate all shipped content and exit\n";

// A simulated device lives wholly in its zone: the C library's local time
// (which names the export files and the local backups, as on the desktop)
// takes the device's offset, whatever the zone of the machine running it.
void UseZoneOf(int offsetSeconds) {
  const int a = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  char zone[32];
  // POSIX counts the offset west of Greenwich: UTC+09:00 is "-09:00".
  std::snprintf(zone, sizeof zone, "<%c%02d%02d>%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', a / 3600, a / 60 % 60,
                offsetSeconds < 0 ? '+' : '-', a / 3600, a / 60 % 60);
  ::setenv("TZ", zone, 1);
  ::tzset();
}

// Accepts exactly six characters and writes out only on success, in seconds: "+09:30" gives 9 *
// 3600 + 30 * 60 = 34200.
bool ParseOffset(const std::string& s, int& out) {
  // ±HH:MM
  if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return false;
  // The sign and the colon are already checked, so these four places must be digits before the
  // arithmetic below relies on them.
  for (int i : {1, 2, 4, 5})
    if (s[i] < '0' || s[i] > '9') return false;
  const int h = (s[1] - '0') * 10 + (s[2] - '0'), m = (s[4] - '0') * 10 + (s[5] - '0');
  if (h > 14 || m > 59) return false;
  // The sign covers the whole sum, so "-03:30" is -(10800 + 1800) = -12600.
  out = (s[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
  return true;
}

// A named settings file replaces the per-user one, so a typo must not start
// the game on other settings unnoticed. Opened without reading: a pipe given
// as the file is still whole when the settings are read.
std::string SettingsFileProblem(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe that has no writer yet would hang here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot read the settings file " + path + ": " + std::strerror(errno);
  struct stat st {};
  // A folder opens read-only without an error, so a successful open is not enough. A failed fstat
  // counts as "not a folder": only a confirmed one is refused.
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  return folder ? "cannot read the settings file " + path + ": it is a folder" : "";
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard stream must not be taken over by the next file opened
  // (the store would be read as the script, or written to by a log line).
  const bool stdinOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (::fcntl(fd, F_GETFD) == -1) ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);

  orb::frontend::SessionOptions opts;
  if (const char* a = std::getenv("ORBSHRINE_ASSET_DIR"); a && *a) opts.assetDir = a;
  std::string script;
  bool checkData = false, echo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::cerr << "orbshrine: " << a << " needs a value\n" << kUsage;
        std::exit(2);
      }
      out = argv[++i];
    };
    std::string v;
    if (a == "--headless") opts.headless = true;
    else if (a == "--script") value(script);
    else if (a == "--echo") echo = true;
    else if (a == "--data-dir") {
      value(opts.dataDir);
      // An empty folder name must never fall back to the player's real saved game.
      if (opts.dataDir.find_first_not_of(" \t\r\n") == std::string::npos) {
        std::cerr << "orbshrine: --data-dir needs a folder, not \"" << opts.dataDir << "\"\n";
        return 2;
      }
    }
    else if (a == "--locale") value(opts.locale);
    else if (a == "--log") value(opts.logFile);
    else if (a == "--settings") value(opts.settingsFile);
    else if (a == "--asset-dir") value(opts.assetDir);
    else if (a == "--check-data") checkData = true;
    else if (a == "--tz-offset") {
      value(v);
      if (!ParseOffset(v, opts.tzOffsetSeconds)) {
        std::cerr << "orbshrine: --tz-offset takes +HH:MM or -HH:MM, not \"" << v << "\"\n";
        return 2;
      }
      opts.tzGiven = true;
    } else if (a == "--device-clock") {
      value(v);
      const std::optional<double> clock = orb::platform::PlainNumber(v);
      if (!clock || *clock < 0) {
        std::cerr << "orbshrine: --device-clock takes seconds since 1970 UTC, not \"" << v << "\"\n";
        return 2;
      }
      opts.deviceClock = *clock;
    } else if (a == "--seed") {
      value(v);
      char* end = nullptr;
      opts.seed = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end) {
        std::cerr << "orbshrine: --seed takes a number, not \"" << v << "\"\n";
        return 2;
      }
      opts.seedGiven = true;
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "orbshrine: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }

  if (opts.assetDir.empty()) {
    std::string looked;
    opts.assetDir = orb::frontend::FindAssetDir(&looked);
    if (opts.assetDir.empty()) {
      std::cerr << "orbshrine: cannot find the game's pictures and sounds (looked in " << looked
                << "); pass --asset-dir DIR\n";
      return 2;
    }
  }
  if (!opts.settingsFile.empty()) {
    if (std::string problem = SettingsFileProblem(opts.settingsFile); !problem.empty()) {
      std::cerr << "orbshrine: " << problem << '\n';
      return 2;
    }
  }

  if (checkData) {
    // One line for a folder that cannot be read, not one per missing picture.
    if (const std::string p = orb::AssetFolderProblem(opts.assetDir); !p.empty()) {
      std::cerr << p << '\n';
      return 1;
    }
    std::vector<std::string> problems = orb::CheckGameData(opts.assetDir);
    std::vector<std::string> sceneProblems = orb::CheckScenes(opts.assetDir);
    problems.insert(problems.end(), sceneProblems.begin(), sceneProblems.end());
    for (const auto& p : problems) std::cerr << p << '\n';
    if (!problems.empty()) return 1;
    std::cout << "all content is valid\n";
    return 0;
  }

  orb::frontend::RenderConfig render;
  render.assetDir = opts.assetDir;
  render.cacheDir = orb::platform::DefaultCacheDirFromEnvironment();
  std::string fontError;
  const bool haveFont = !orb::frontend::FindFont(fontError).empty();

  if (opts.headless) UseZoneOf(opts.tzGiven ? opts.tzOffsetSeconds : orb::frontend::kHeadlessUtcOffset);
  orb::frontend::GameSession session(opts);
  std::string error;
  if (!session.Open(error)) {
    std::cerr << "orbshrine: " << error << '\n';
    if (!opts.headless) {
      std::string boxError;
      const std::string& text = session.refusalForPlayer();
      const bool shown = orb::frontend::ShowStartupMessage("Orb Shrine", text, boxError);
      if (const orb::platform::Log* log = session.logIfAny())
        log->Info(shown ? "start-up refused; told the player in a message box: " + text
                        : "start-up refused; the message box could not be shown (" + boxError + "): " + text);
    }
    return 3;
  }

  if (opts.headless) {
    if (script.empty()) script = "-";
    const int fd = script != "-" || stdinOpen ? orb::frontend::OpenScript(script, error) : -1;
    if (!stdinOpen && script == "-") error = "cannot read the script standard input: it is closed";
    if (fd < 0) {
      std::cerr << "orbshrine: " << error << '\n';
      return 2;
    }
    orb::frontend::ScriptRunner runner(session, render);
    runner.SetEcho(echo);
    orb::frontend::LineReader lines(fd);
    const int rc = runner.Run(lines, std::cout, std::cerr, script);
    if (fd != STDIN_FILENO) ::close(fd);
    return rc;
  }

  if (!haveFont) {
    std::cerr << "orbshrine: " << fontError << '\n';
    return 2;
  }
  orb::frontend::WindowOptions w;
  w.render = render;
  session.Drive(w);
  session.Start();
  return orb::frontend::RunWindow(session.app(), w);
}
