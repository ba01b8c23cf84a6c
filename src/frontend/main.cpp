// orbshrine: the game. Without options it opens the window; --headless plays
// the same scenes without a screen from a script; --check-data validates all
// shipped content.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "data/check_data.h"
#include "engine/app.h"
#include "frontend/fonts.h"
#include "frontend/headless.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "frontend/window.h"
#include "scenes/game_registry.h"

namespace {

const char* kUsage =
    "usage: orbshrine [options]\n"
    "  --headless            play without a window, reading commands from --script or stdin\n"
    "  --script FILE         commands for --headless\n"
    "  --data-dir DIR        where the saved game lives (one folder per device)\n"
    "  --locale LOCALE       the device's system language (ja_JP, en_US, zh_CN, zh_TW, ...)\n"
    "  --tz-offset +HH:MM    the device's time zone offset from UTC\n"
    "  --seed N              seed of every random source\n"
    "  --log FILE            write the diagnostic log lines to FILE\n"
    "  --settings FILE       settings file instead of the per-user one\n"
    "  --asset-dir DIR       pictures and sounds (default: the source tree's assets)\n"
    "  --check-data          validate all shipped content and exit\n";

bool ParseOffset(const std::string& s, int& out) {
  // ±HH:MM
  if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return false;
  for (int i : {1, 2, 4, 5})
    if (s[i] < '0' || s[i] > '9') return false;
  const int h = (s[1] - '0') * 10 + (s[2] - '0'), m = (s[4] - '0') * 10 + (s[5] - '0');
  if (h > 14 || m > 59) return false;
  out = (s[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  orb::frontend::SessionOptions opts;
  opts.assetDir = ORB_ASSET_DIR;
  if (const char* a = std::getenv("ORBSHRINE_ASSET_DIR"); a && *a) opts.assetDir = a;
  std::string script;
  bool checkData = false;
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
    else if (a == "--data-dir") value(opts.dataDir);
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

  if (checkData) {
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
  std::string fontError;
  render.fontPath = orb::frontend::FindFont(fontError);

  orb::frontend::GameSession session(opts);
  std::string error;
  if (!session.Open(error)) {
    std::cerr << "orbshrine: " << error << '\n';
    return 3;
  }

  if (opts.headless) {
    orb::frontend::ScriptRunner runner(session, render);
    if (script.empty()) return runner.Run(std::cin, std::cout, std::cerr);
    std::ifstream in(script);
    if (!in) {
      std::cerr << "orbshrine: cannot read the script " << script << '\n';
      return 2;
    }
    return runner.Run(in, std::cout, std::cerr);
  }

  if (render.fontPath.empty()) {
    std::cerr << "orbshrine: " << fontError << '\n';
    return 2;
  }
  orb::frontend::WindowOptions w;
  w.render = render;
  w.betweenFrames = [&session] { session.PollNetwork(); };
  session.Start();
  return orb::frontend::RunWindow(session.app(), w);
}
