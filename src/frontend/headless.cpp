#include "frontend/headless.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "core/orb_manager.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "platform/prefs.h"

namespace orb::frontend {

using engine::App;
using engine::Node;

std::vector<std::string> SplitCommandLine(const std::string& line, std::string& error) {
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') quoted = false;
      else cur += c;
    } else if (c == '"') {
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words.push_back(cur), cur.clear(), inWord = false;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (quoted) error = "unterminated quote";
  if (inWord) words.push_back(cur);
  return words;
}

namespace {

bool ParseNumber(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

bool ParseLong(const std::string& s, long& out) {
  try {
    size_t used = 0;
    out = std::stol(s, &used);
    return used == s.size();
  } catch (...) {
    return false;
  }
}

std::string Escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '\n') o += "\\n";
    else if (c == '"') o += "\\\"";
    else o += c;
  }
  return o;
}

void PrintTree(const Node& n, int depth, std::ostream& out) {
  out << std::string(depth * 2, ' ') << n.name;
  if (!n.activeSelf()) out << " (inactive)";
  if (n.text) out << " text=\"" << Escape(n.text->text) << '"';
  if (n.image && !n.image->path.empty()) out << " picture=" << n.image->path;
  const bool interactable = n.button ? n.button->interactable
                            : n.toggle ? n.toggle->interactable
                            : n.slider ? n.slider->interactable
                            : n.dropdown ? n.dropdown->interactable
                            : n.input ? n.input->interactable
                                      : true;
  if (n.button || n.toggle || n.slider || n.dropdown || n.input) out << (interactable ? " interactable" : " disabled");
  if (n.toggle) out << (n.toggle->isOn ? " on" : " off");
  if (n.slider) out << " value=" << n.slider->value;
  if (n.dropdown) out << " value=" << n.dropdown->value;
  out << '\n';
  for (const auto& c : n.children()) PrintTree(*c, depth + 1, out);
}

const char* const kKindNames[] = {"blue", "green", "purple", "red", "silver", "gold"};

int KindFromName(const std::string& s) {
  for (int i = 0; i < 6; ++i)
    if (s == kKindNames[i]) return i;
  return -1;
}

}  // namespace

ScriptRunner::ScriptRunner(GameSession& session, const RenderConfig& render) : session_(session), render_(render) {
  Add("frames", true, [this](const auto& a, std::ostream&) -> std::string {
    long n;
    if (a.size() != 1 || !ParseLong(a[0], n) || n < 0) return "usage: frames N (N >= 0)";
    RunFrames(n);
    return "";
  });
  Add("wait", true, [this](const auto& a, std::ostream&) -> std::string {
    double s;
    if (a.size() != 1 || !ParseNumber(a[0], s) || s < 0) return "usage: wait SECONDS (>= 0)";
    RunFrames(std::lround(s / kFrameSeconds));
    return "";
  });
  Add("press", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 1) return "usage: press PATH";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    ReleasePointer();
    if (n->toggle) {
      if (!n->toggle->interactable) return a[0] + " is not interactable";
      App::SetToggle(*n, !n->toggle->isOn);
    } else if (n->button) {
      if (!n->button->interactable) return a[0] + " is not interactable";
      App::Click(*n);
    } else {
      return a[0] + " is not a button or a toggle";
    }
    return "";
  });
  Add("set", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 2) return "usage: set PATH VALUE";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    const std::string& v = a[1];
    if (n->slider) {
      double d;
      if (!ParseNumber(v, d)) return "a slider takes a number, not \"" + v + "\"";
      if (!n->slider->interactable) return a[0] + " is not interactable";
      App::SetSlider(*n, static_cast<float>(d));
    } else if (n->dropdown) {
      long i;
      if (!ParseLong(v, i) || i < 0 || i >= static_cast<long>(n->dropdown->options.size()))
        return "a drop-down takes an index from 0 to " + std::to_string(n->dropdown->options.size() - 1);
      if (!n->dropdown->interactable) return a[0] + " is not interactable";
      App::SetDropdown(*n, static_cast<int>(i));
    } else if (n->toggle) {
      if (v != "on" && v != "off") return "a toggle takes on or off";
      if (!n->toggle->interactable) return a[0] + " is not interactable";
      App::SetToggle(*n, v == "on");
    } else if (n->input) {
      if (!n->input->interactable) return a[0] + " is not interactable";
      App::SetInputText(*n, v);
      if (n->input->onEndEdit) n->input->onEndEdit(v);
    } else {
      return a[0] + " is not a slider, drop-down, toggle or text input";
    }
    return "";
  });
  Add("touch", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 1) return "usage: touch PATH";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    ReleasePointer();
    // The pointer goes down on the object and stays held, as a finger does.
    App& app = session_.app();
    const engine::Vec2 c = n->WorldRect().Center();
    app.input().SetHeld(true);
    app.input().SetPosition(c);
    app.input().AddTouch({engine::TouchPhase::Began, c});
    pointerHeld_ = true;
    if (n->onPointerDown) n->onPointerDown();
    else if (n->onPointerEnter) n->onPointerEnter();
    return "";
  });
  Add("hover", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 1) return "usage: hover PATH";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    ReleasePointer();
    App& app = session_.app();
    app.input().SetHeld(false);
    app.input().SetPosition(n->WorldRect().Center());
    if (n->onPointerEnter) n->onPointerEnter();
    return "";
  });
  Add("text", true, [this](const auto& a, std::ostream& out) -> std::string {
    if (a.size() != 1) return "usage: text PATH";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    if (!n->text) return a[0] + " has no text";
    out << n->text->text << '\n';
    return "";
  });
  Add("tree", true, [this](const auto& a, std::ostream& out) -> std::string {
    if (a.size() > 1) return "usage: tree [PATH]";
    if (a.empty()) {
      for (const auto& c : session_.app().scene()->root().children()) PrintTree(*c, 0, out);
      return "";
    }
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    PrintTree(*n, 0, out);
    return "";
  });
  Add("scene", true, [this](const auto& a, std::ostream& out) -> std::string {
    if (!a.empty()) return "usage: scene";
    out << session_.app().ActiveSceneName() << '\n';
    return "";
  });
  Add("pref", false, [this](const auto& a, std::ostream& out) -> std::string {
    if (a.size() != 1) return "usage: pref KEY";
    auto v = session_.prefs().Raw(a[0]);
    out << (v ? platform::PrefValueToText(*v) : std::string("(absent)")) << '\n';
    return "";
  });
  Add("pref-set", false, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 3) return "usage: pref-set KEY int|float|string VALUE";
    platform::PrefStore& p = session_.prefs();
    if (a[1] == "int") {
      long v;
      if (!ParseLong(a[2], v) || v < INT32_MIN || v > INT32_MAX) return "not a 32-bit integer: " + a[2];
      p.SetInt(a[0], static_cast<int32_t>(v));
    } else if (a[1] == "float") {
      double v;
      if (!ParseNumber(a[2], v)) return "not a number: " + a[2];
      p.SetFloat(a[0], static_cast<float>(v));
    } else if (a[1] == "string") {
      p.SetString(a[0], a[2]);
    } else {
      return "the type must be int, float or string";
    }
    if (!p.Flush()) return "the store could not be written";
    return "";
  });
  Add("screenshot", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 1) return "usage: screenshot FILE.png";
    std::string err;
    if (!SaveScreenshot(*session_.app().scene(), render_, a[0], err)) return "screenshot failed: " + err;
    return "";
  });
  Add("quit", false, [this](const auto&, std::ostream&) -> std::string {
    quit_ = true;
    return "";
  });
  // The outside world: the time endpoints.
  Add("time", false, [this](const auto& a, std::ostream&) -> std::string {
    double st;
    if (a.size() != 1 || !ParseNumber(a[0], st) || st < 0) return "usage: time ST (seconds since 1970 UTC)";
    session_.TimeFixed(st);
    return "";
  });
  Add("time-fail", false, [this](const auto& a, std::ostream&) -> std::string {
    if (!a.empty()) return "usage: time-fail";
    session_.TimeFail();
    return "";
  });
  Add("time-real", false, [this](const auto& a, std::ostream&) -> std::string {
    if (!a.empty()) return "usage: time-real";
    session_.TimeReal();
    return "";
  });
  Add("restart", false, [this](const auto& a, std::ostream&) -> std::string {
    if (!a.empty()) return "usage: restart";
    const bool wasStarted = session_.started();
    session_.Close();
    std::string err;
    if (!session_.Open(err)) return "restart failed: " + err;
    pointerHeld_ = false;
    if (wasStarted) EnsureStarted();
    return "";
  });
  Add("pause", true, [this](const auto& a, std::ostream&) -> std::string {
    double s;
    if (a.size() != 1 || !ParseNumber(a[0], s) || s < 0) return "usage: pause SECONDS";
    ReleasePointer();
    session_.Background(s);
    return "";
  });
  Add("touch-orb", true, [this](const auto& a, std::ostream&) -> std::string { return TouchOrbs(a); });
  Add("orbs", true, [this](const auto& a, std::ostream& out) -> std::string {
    if (!a.empty()) return "usage: orbs";
    long objects[6] = {}, counts[6] = {};
    std::vector<const Node*> stack{&session_.app().scene()->root()};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (const auto* om = n->Get<OrbManager>(); om && !n->destroyed()) {
        const int k = static_cast<int>(om->orbKind);
        if (k >= 0 && k < 6) objects[k]++, counts[k] += om->howManyOrb;
      }
      for (const auto& c : n->children()) stack.push_back(c.get());
    }
    for (int k = 0; k < 6; ++k) out << kKindNames[k] << ' ' << objects[k] << " objects " << counts[k] << " orbs\n";
    return "";
  });
}

std::string ScriptRunner::TouchOrbs(const std::vector<std::string>& a) {
  if (a.empty() || a.size() > 2) return "usage: touch-orb KIND [N] (KIND: blue green purple red silver gold)";
  const int kind = KindFromName(a[0]);
  if (kind < 0) return "unknown orb kind \"" + a[0] + "\"";
  long n = 1;
  if (a.size() == 2 && (!ParseLong(a[1], n) || n < 1)) return "N must be a positive number";
  // Waiting orbs of the kind, in tree order; orbs already flying are not waiting.
  std::vector<Node*> orbs;
  std::vector<Node*> stack{&session_.app().scene()->root()};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (!node->activeSelf()) continue;
    if (auto* om = node->Get<OrbManager>(); om && !node->destroyed() && !om->collecting() &&
                                            static_cast<int>(om->orbKind) == kind)
      orbs.push_back(node);
    for (auto it = node->children().rbegin(); it != node->children().rend(); ++it) stack.push_back(it->get());
  }
  if (static_cast<long>(orbs.size()) < n)
    return "only " + std::to_string(orbs.size()) + " " + a[0] + " orbs are waiting, not " + std::to_string(n);
  App& app = session_.app();
  ReleasePointer();
  app.input().SetHeld(true);
  pointerHeld_ = true;
  // One swipe across the orbs.
  for (long i = 0; i < n; ++i) {
    Node* o = orbs[i];
    app.input().SetPosition(o->WorldRect().Center());
    app.input().AddTouch({i == 0 ? engine::TouchPhase::Began : engine::TouchPhase::Moved, o->WorldRect().Center()});
    if (o->onPointerDown) o->onPointerDown();
  }
  return "";
}

void ScriptRunner::EnsureStarted() {
  if (session_.started()) return;
  session_.Start();
  RunFrames(1);
}

void ScriptRunner::RunFrames(long n) {
  for (long i = 0; i < n; ++i) session_.Frame(kFrameSeconds);
}

void ScriptRunner::ReleasePointer() {
  if (!pointerHeld_) return;
  pointerHeld_ = false;
  App& app = session_.app();
  app.input().SetHeld(false);
  app.input().AddTouch({engine::TouchPhase::Ended, app.input().pointerPosition()});
}

Node* ScriptRunner::Resolve(const std::string& path, std::string& error) {
  engine::Scene* s = session_.app().scene();
  if (!s) {
    error = "no scene is loaded";
    return nullptr;
  }
  engine::PathMatch m = s->FindPath(path, false);
  if (!m.error.empty()) {
    error = m.error;
    return nullptr;
  }
  if (m.nodes.empty()) {
    // Say whether it exists but is hidden: the usual surprise.
    engine::PathMatch all = s->FindPath(path, true);
    error = all.nodes.empty() ? "no object " + path : path + " is not active";
    return nullptr;
  }
  if (m.nodes.size() > 1) {
    error = path + " matches " + std::to_string(m.nodes.size()) + " objects:";
    for (Node* n : m.nodes) error += " " + n->Path();
    return nullptr;
  }
  return m.nodes[0];
}

int ScriptRunner::Run(std::istream& in, std::ostream& out, std::ostream& err) {
  std::string line;
  int lineNo = 0;
  while (!quit_ && std::getline(in, line)) {
    ++lineNo;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string splitError;
    std::vector<std::string> words = SplitCommandLine(line, splitError);
    if (!splitError.empty()) {
      err << "line " << lineNo << ": " << splitError << '\n';
      return 1;
    }
    const std::string cmd = words.front();
    words.erase(words.begin());
    auto it = commands_.find(cmd);
    if (it == commands_.end()) {
      err << "line " << lineNo << ": unknown command \"" << cmd << "\"\n";
      return 1;
    }
    if (it->second.needsGame) EnsureStarted();
    std::string e = it->second.run(words, out);
    out.flush();
    if (!e.empty()) {
      err << "line " << lineNo << ": " << cmd << ": " << e << '\n';
      return 1;
    }
  }
  return 0;
}

}  // namespace orb::frontend
