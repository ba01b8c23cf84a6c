/*
 * Plays a text script against a game session without a window: each command acts on the scene,
 * runs frames of a fixed length and may print lines. RunLines reads a line, fills in the values
 * given by an include, deals with expectations, includes and tables itself, and hands other
 * commands to the functions registered in the constructor. A command that uses the pointer turns a
 * path into a node with Resolve, asks Reach whether a finger would hit it, and then sends pointer
 * events to the App. What a command printed waits in unchecked_ until the next command, and
 * expectations take it from there in order. A finger left down by one command is remembered in
 * pointerHeld_, so that a later one can lift it first.
 */
#include "frontend/headless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <utility>

#include "core/orb_manager.h"
#include "data/data_table.h"
#include "engine/app.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "frontend/platform_overlay.h"
#include "frontend/render.h"
#include "frontend/session.h"
#include "platform/house_ads.h"
#include "platform/prefs.h"
#include "platform/share_sheet.h"
#include "scenes/saved_game_actions.h"

namespace orb::frontend {

using engine::App;
using engine::Node;
using engine::Vec2;

// Hands out the bytes from pos_ up to the next line feed, without that line feed, and reads more
// from fd_ only when the buffer holds no complete line. False means the end or a read error;
// error_ tells which.
bool LineReader::Next(std::string& line) {
  for (;;) {
    const size_t nl = buffer_.find('\n', pos_);
    if (nl != std::string::npos) {
      line.assign(buffer_, pos_, nl - pos_);
      pos_ = nl + 1;
      return true;
    }
    // After a read error the unfinished rest is not handed out as a line: the result is false, so
    // half a command is never run. At a plain end of input the same rest counts as the last line.
    if (eof_ || !error_.empty()) {
      if (pos_ >= buffer_.size()) return false;
      line.assign(buffer_, pos_);  // a last line without its newline
      pos_ = buffer_.size();
      return error_.empty();
    }
    // The lines already handed out are dropped before more is read, so the buffer holds little
    // more than one unfinished line and one chunk, however long the script is. pos_ must go back
    // to 0 with them.
    buffer_.erase(0, pos_);
    pos_ = 0;
    char chunk[4096];
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) {
      buffer_.append(chunk, static_cast<size_t>(got));
    } else if (got == 0) {
      eof_ = true;
    } else if (errno != EINTR) {
      // A read interrupted by a signal (EINTR) sets nothing, and the loop simply reads again.
      error_ = std::strerror(errno);
    }
  }
}

// Returns a descriptor for LineReader, or -1 with a message in `error`. The path "-" means
// standard input. A descriptor opened for a file belongs to the caller, since LineReader::Next
// does not close it.
int OpenScript(const std::string& path, std::string& error) {
  const bool stdinScript = path == "-";
  const std::string name = stdinScript ? "standard input" : path;
  const int fd = stdinScript ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // When open failed, fstat is not called, so errno still holds the reason open gave.
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    error = "cannot read the script " + name + ": " + std::strerror(errno);
    return -1;
  }
  // Opening a folder for reading succeeds and only the first read would fail, so it is refused
  // here with a clearer message.
  if (S_ISDIR(st.st_mode)) {
    error = "cannot read the script " + name + ": it is a folder";
    if (!stdinScript) ::close(fd);
    return -1;
  }
  return fd;
}

// Splits at spaces, tabs and carriage returns; double quotes keep such characters inside a word.
// Quotes may open in the middle of a word: Panel/"Big Button" becomes the single word Panel/Big
// Button. There is no escape for a quote inside quotes. With an unclosed quote, `error` is set and
// the words found so far are still returned.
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
      // An opening quote starts a word even if nothing follows in it, so that "" yields an empty
      // word; compose "" depends on this.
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

// A script's numbers are read as the game reads a number a person plainly
// meant (platform::PlainNumber, PlainInteger).
bool ParseNumber(const std::string& s, double& out) {
  // `out` is left as it was when the text is not a number, so callers must look at the result
  // before they use it.
  const std::optional<double> v = platform::PlainNumber(s);
  if (v) out = *v;
  return v.has_value();
}

bool ParseLong(const std::string& s, long& out) {
  const std::optional<int64_t> v = platform::PlainInteger(s);
  // The parsed value has 64 bits, while long has only 32 on some platforms; a value that does not
  // fit is refused instead of being cut.
  if (!v || !std::in_range<long>(*v)) return false;
  out = static_cast<long>(*v);
  return true;
}

// What `wait` turns into frames must fit the frame counter.
constexpr double kMaxWaitSeconds = static_cast<double>(LONG_MAX / 2) * ScriptRunner::kFrameSeconds;

// Keeps a node's text on one line of the tree's output, with its quotes distinguishable from the
// ones printed around it.
std::string Escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '\n') o += "\\n";
    else if (c == '"') o += "\\\"";
    else o += c;
  }
  return o;
}

// Asks the first control found, in this order; a node without a control counts as interactable.
bool Interactable(const Node& n) {
  return n.button ? n.button->interactable
         : n.toggle ? n.toggle->interactable
         : n.slider ? n.slider->interactable
         : n.dropdown ? n.dropdown->interactable
         : n.input ? n.input->interactable
                   : true;
}

// Prints a node and then its children two spaces deeper. Inactive nodes are printed and marked,
// with their children, although Resolve would not accept them as a path.
void PrintTree(const Node& n, int depth, std::ostream& out) {
  out << std::string(depth * 2, ' ') << n.name;
  if (!n.activeSelf()) out << " (inactive)";
  if (n.text) out << " text=\"" << Escape(n.text->text) << '"';
  if (n.image && !n.image->path.empty()) out << " picture=" << n.image->path;
  if (n.button || n.toggle || n.slider || n.dropdown || n.input) out << (Interactable(n) ? " interactable" : " disabled");
  if (n.toggle) out << (n.toggle->isOn ? " on" : " off");
  if (n.slider) out << " value=" << n.slider->value;
  if (n.dropdown) out << " value=" << n.dropdown->value;
  out << '\n';
  for (const auto& c : n.children()) PrintTree(*c, depth + 1, out);
}

std::string PointText(Vec2 p) {
  return "(" + std::to_string(std::lround(p.x)) + ", " + std::to_string(std::lround(p.y)) + ")";
}

// The left and top edges belong to the canvas, the right and bottom edges do not: x = 0 is on it,
// x = kCanvasWidth is off it.
bool OnCanvas(Vec2 p) { return p.x >= 0 && p.y >= 0 && p.x < engine::kCanvasWidth && p.y < engine::kCanvasHeight; }

// The search begins at n itself, so a script may name either the scroll view or something inside
// it.
const Node* ScrollOf(const Node* n) {
  for (; n; n = n->parent())
    if (n->scroll) return n;
  return nullptr;
}

// What a finger sees of n: its rectangle cut to the canvas and to every
// ancestor that clips its children (a scroll view's viewport).
engine::Rect VisiblePart(const Node& n) {
  engine::Rect r = n.WorldRect();
  // Intersects r with c. Without an overlap the size becomes 0, never negative: r from x 0 to 100
  // cut to 150 to 200 gives x0 = 150 and x1 = 100, thus a width of 0.
  auto cut = [&r](const engine::Rect& c) {
    const float x0 = std::max(r.x, c.x), y0 = std::max(r.y, c.y);
    const float x1 = std::min(r.x + r.w, c.x + c.w), y1 = std::min(r.y + r.h, c.y + c.h);
    r = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
  };
  cut({0, 0, engine::kCanvasWidth, engine::kCanvasHeight});
  // The walk stops before the root, the one node without a parent; the canvas cut above already
  // bounds the result.
  for (const Node* a = n.parent(); a && a->parent(); a = a->parent())
    if (a->clipChildren) cut(a->WorldRect());
  return r;
}

const char* const kKindNames[] = {"blue", "green", "purple", "red", "silver", "gold"};

// The position in kKindNames is compared with the number of OrbManager's orbKind, here and in the
// orbs command, so the order of the names must follow that numbering. -1 means an unknown name.
int KindFromName(const std::string& s) {
  for (int i = 0; i < 6; ++i)
    if (s == kKindNames[i]) return i;
  return -1;
}

}  // namespace

ScriptRunner::~ScriptRunner() = default;

// Registers the commands by name. The flag tells RunLines whether the game must have been started
// before the command runs; the function gets the words after the name, writes its output to the
// stream and returns "" or the reason it failed. The functions capture `this`, so the runner must
// stay at its address while they are in use. The words expect, expect-cell, include and table are
// not here: RunLines handles them.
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
    if (s > kMaxWaitSeconds) return a[0] + " seconds is more frames than the runner can count";
    // Rounds to the nearest whole frame, so a wait shorter than half a frame runs none. Unlike the
    // frames command, this may pass idle frames without running them.
    WaitFrames(std::lround(s / kFrameSeconds));
    return "";
  });
  Add("press", true, [this](const auto& a, std::ostream&) -> std::string { return Press(a); });
  Add("select", true, [this](const auto& a, std::ostream&) -> std::string { return Select(a); });
  Add("scroll", true, [this](const auto& a, std::ostream&) -> std::string { return Scroll(a); });
  // The control's own action without the pointer: for a test that means to
  // reach past what covers it.
  Add("activate", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 1) return "usage: activate PATH";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    if (!n->button && !n->toggle) return a[0] + " is not a button or a toggle";
    if (!Interactable(*n)) return a[0] + " is not interactable";
    App::Click(*n);
    RunFrames(1);
    return "";
  });
  // Sets a control's value directly, with no pointer and no check of what covers it. It runs no
  // frame itself, so work that is done in a frame happens with the next command that runs one.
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
      // No finger is lifted here, so the handler for the end of a drag is called by hand. The text
      // input below gets its end-of-edit handler in the same way.
      if (n->slider->onRelease) n->slider->onRelease();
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
  // Typing as a player does: a tap on the field gives it the focus, then the
  // text arrives as the keyboard sends it (and replaces what is selected).
  Add("type", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 2) return "usage: type PATH TEXT";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    if (!n->input) return a[0] + " is not a text input";
    if (!n->input->interactable) return a[0] + " is not interactable";
    ReleasePointer();
    // A field that already has the focus is not tapped again, so the text goes in at its present
    // caret or selection.
    if (session_.app().focusedInput() != n) {
      Vec2 p;
      if (!Reach(*n, a[0], p, err)) return err;
      Tap(p);
    }
    session_.app().TextInput(a[1]);
    RunFrames(1);
    return "";
  });
  // What an input method shows while a word is being composed (Japanese,
  // Chinese); `compose ""` ends it without typing anything.
  Add("compose", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 1) return "usage: compose TEXT";
    if (!session_.app().focusedInput()) return "no text input has the focus (type into one first)";
    session_.app().TextEditing(a[0]);
    RunFrames(1);
    return "";
  });
  Add("key", true, [this](const auto& a, std::ostream&) -> std::string {
    static const char* const kUsage =
        "usage: key backspace|delete|enter|left|right|home|end|shift-left|shift-right|shift-home|shift-end|select-all";
    if (a.size() != 1) return kUsage;
    App& app = session_.app();
    if (!app.focusedInput()) return "no text input has the focus";
    using Move = App::CaretMove;
    const std::string& k = a[0];
    // Only the caret moves are compared with `base`. shift-left gives base left with shift set and
    // extends the selection, while shift-backspace matches nothing and ends in the usage message.
    const bool shift = k.rfind("shift-", 0) == 0;
    const std::string base = shift ? k.substr(6) : k;
    if (k == "backspace") app.KeyBackspace();
    else if (k == "delete") app.KeyDelete();
    else if (k == "enter") app.KeyEnter();
    else if (k == "select-all") app.SelectAll();
    else if (base == "left") app.MoveCaret(Move::Left, shift);
    else if (base == "right") app.MoveCaret(Move::Right, shift);
    else if (base == "home") app.MoveCaret(Move::Home, shift);
    else if (base == "end") app.MoveCaret(Move::End, shift);
    else return kUsage;
    RunFrames(1);
    return "";
  });
  Add("net-sync", false, [this](const auto& a, std::ostream&) -> std::string {
    double s;
    if (a.size() != 1 || !ParseNumber(a[0], s) || s < 0 || s > 120)
      return "usage: net-sync SECONDS (0 to 120; 0 = off)";
    session_.NetworkSync(s);
    return "";
  });
  Add("touch", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 1) return "usage: touch PATH";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    ReleasePointer();
    Vec2 p;
    if (!Reach(*n, a[0], p, err)) return err;
    // The pointer goes down on the object and stays held, as a finger does.
    session_.app().PointerDown(p);
    // Nothing lifts the finger here: later frames and waits run with it down, until a command
    // calls ReleasePointer.
    pointerHeld_ = true;
    RunFrames(1);
    return "";
  });
  Add("hover", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 1) return "usage: hover PATH";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    ReleasePointer();
    // An object that takes input must be reachable at its centre, as for a tap. Any other object
    // needs only a centre on the canvas, even if something lies over it.
    Vec2 p = n->WorldRect().Center();
    // Over an object that takes no input the pointer just rests on it.
    if (n->TakesInput() && !Reach(*n, a[0], p, err)) return err;
    if (!OnCanvas(p)) return a[0] + " is off the screen (its centre is at " + PointText(p) + ")";
    session_.app().PointerMove(p, false);
    RunFrames(1);
    return "";
  });
  Add("text", true, [this](const auto& a, std::ostream& out) -> std::string {
    if (a.size() != 1) return "usage: text PATH";
    std::string err;
    Node* n = Resolve(a[0], err);
    if (!n) return err;
    if (!n->text) return a[0] + " has no text";
    // A carriage return prints as the two characters \r, so that an expect
    // line can hold it (lines still break at each line feed).
    for (char c : n->text->text) {
      if (c == '\r') out << "\\r";
      else out << c;
    }
    out << '\n';
    return "";
  });
  Add("tree", true, [this](const auto& a, std::ostream& out) -> std::string {
    if (a.size() > 1) return "usage: tree [PATH]";
    if (a.empty()) {
      // Without a path the root itself is left out and its children are printed at depth 0.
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
  // Needs no started game, so a script can fill the store before the first command that starts it.
  Add("pref-set", false, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 3) return "usage: pref-set KEY int|float|string VALUE";
    platform::PrefStore& p = session_.prefs();
    if (a[1] == "int") {
      long v;
      // long may hold 64 bits, so the range is checked before the value is narrowed to the 32 bits
      // the store takes.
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
    // Committed now, not with the frame: while flushes are held, Flush only
    // tells how the last commit went.
    p.Flush();
    if (!session_.CommitFrame()) return "the store could not be written";
    return "";
  });
  Add("screenshot", true, [this](const auto& a, std::ostream&) -> std::string {
    if (a.size() != 1) return "usage: screenshot FILE.png";
    std::string err;
    // One canvas for every screenshot: its fonts and pictures stay loaded.
    if (!canvas_) canvas_ = std::make_unique<SoftwareCanvas>(render_);
    if (!canvas_->ok()) return "screenshot failed: " + canvas_->error();
    canvas_->Draw(*session_.app().scene());
    if (!canvas_->SavePng(a[0], err)) return "screenshot failed: " + err;
    return "";
  });
  // The saved game in a file: what the settings panel's buttons do.
  auto printLines = [](const std::string& text, std::ostream& out) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out << line << '\n';
  };
  Add("export", true, [this, printLines](const auto& a, std::ostream& out) -> std::string {
    if (!a.empty()) return "usage: export";
    std::string shown;
    if (std::string err = ExportSave(session_.app(), shown); !err.empty()) return err;
    RunFrames(1);
    printLines(shown, out);
    return "";
  });
  Add("import", true, [this, printLines](const auto& a, std::ostream& out) -> std::string {
    if (a.size() != 1) return "usage: import FILE";
    std::string shown;
    if (std::string err = AskImportSave(session_.app(), a[0], shown); !err.empty()) return err;
    RunFrames(1);
    printLines(shown, out);
    return "";
  });
  Add("quit", false, [this](const auto&, std::ostream&) -> std::string {
    // Scripts that are being included test the same flag, so a quit inside one also ends those
    // that included it. This is a normal end, with result 0.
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
    // Read before Close, because the reopened session is to be started only if this one was. A
    // restart before the first game command leaves the start to that command.
    const bool wasStarted = session_.started();
    session_.Close();
    std::string err;
    if (!session_.Open(err)) return "restart failed: " + err;
    // The finger was held in the session that has been closed. If the flag stayed set, the next
    // pointer command would send a release into the reopened one.
    pointerHeld_ = false;
    if (wasStarted) EnsureStarted();
    return "";
  });
  Add("pause", true, [this](const auto& a, std::ostream&) -> std::string {
    double s;
    if (a.size() != 1 || !ParseNumber(a[0], s) || s < 0) return "usage: pause SECONDS";
    // Going to the background cancels a held touch, as the window does.
    ReleasePointer(true);
    session_.Background(s);
    return "";
  });
  // The ads service: what it shows, its countdown, its close button, its fill.
  Add("ad", true, [this](const auto& a, std::ostream& out) -> std::string {
    if (!a.empty()) return "usage: ad";
    platform::HouseAds* ads = session_.houseAds();
    const platform::HouseAdCreative* banner = ads ? ads->banner() : nullptr;
    out << "banner " << (banner ? banner->id : "none") << '\n';
    const auto f = ads ? ads->fullScreen() : std::nullopt;
    if (!f) {
      out << "full-screen none\n";
    } else {
      out << (f->rewarded ? "rewarded " : "interstitial ") << f->creative->id << ' ';
      // The countdown is rounded up, so 2.1 seconds left prints as 3 s; lround only turns the
      // whole number into an integer.
      if (f->closable()) out << "closable\n";
      else out << std::lround(std::ceil(f->secondsLeft)) << " s\n";
    }
    return "";
  });
  Add("ad-skip", true, [this](const auto& a, std::ostream&) -> std::string {
    if (!a.empty()) return "usage: ad-skip";
    platform::HouseAds* ads = session_.houseAds();
    if (!ads || !ads->Skip()) return "no full-screen ad is showing";
    RunFrames(1);
    return "";
  });
  Add("ad-close", true, [this](const auto& a, std::ostream&) -> std::string {
    if (!a.empty()) return "usage: ad-close";
    platform::HouseAds* ads = session_.houseAds();
    const auto f = ads ? ads->fullScreen() : std::nullopt;
    if (!f) return "no full-screen ad is showing";
    Node* close = session_.overlay() ? session_.overlay()->closeButton() : nullptr;
    // The ad must have become closable and the overlay must have its button, because the ad is
    // closed by a real tap on that button, which can also fail when something covers it.
    if (!f->closable() || !close)
      return "the ad shows its close button in " + std::to_string(std::lround(std::ceil(f->secondsLeft))) +
             " s (ad-skip ends the countdown)";
    ReleasePointer();
    Vec2 p;
    std::string err;
    if (!Reach(*close, "the ad's close button", p, err)) return err;
    Tap(p);
    return "";
  });
  Add("ads-fill", false, [this](const auto& a, std::ostream&) -> std::string {
    double r;
    if (a.size() != 1 || !ParseNumber(a[0], r) || r < 0 || r > 1) return "usage: ads-fill RATE (0 to 1)";
    platform::HouseAds* ads = session_.houseAds();
    if (!ads) return "ads are switched off in the settings";
    ads->SetFillRate(r);
    return "";
  });
  Add("browser", false, [this](const auto& a, std::ostream& out) -> std::string {
    if (a.size() == 1 && (a[0] == "none" || a[0] == "present")) {
      session_.SetBrowser(a[0] == "present");
      return "";
    }
    if (!a.empty()) return "usage: browser [none|present]";
    const std::string url = session_.LastOpenedUrl();
    out << (url.empty() ? "(none)" : url) << '\n';
    return "";
  });
  Add("clipboard", false, [this](const auto& a, std::ostream& out) -> std::string {
    if (!a.empty()) return "usage: clipboard";
    out << session_.clipboard().Text() << '\n';
    return "";
  });
  Add("touch-orb", true, [this](const auto& a, std::ostream&) -> std::string { return TouchOrbs(a); });
  Add("orbs", true, [this](const auto& a, std::ostream& out) -> std::string {
    if (!a.empty()) return "usage: orbs";
    // `objects` counts nodes and `counts` adds up howManyOrb: two gold nodes worth 1 and 5 print
    // as "gold 2 objects 6 orbs". Inactive nodes and orbs in flight are counted too, which
    // touch-orb leaves out.
    long objects[6] = {}, counts[6] = {};
    std::vector<const Node*> stack{&session_.app().scene()->root()};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      // A node marked destroyed can still hang in the tree; it is not counted, but its children
      // are still visited.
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

// Decides whether a finger at the centre of n would meet n itself. On success `point` is that
// centre; on failure it is untouched and `error` names the first obstacle. The checks run in this
// order so that a row scrolled out of its view is reported as such, and not as covered or
// unreachable. It sends no pointer event and runs no frame.
bool ScriptRunner::Reach(const Node& n, const std::string& what, Vec2& point, std::string& error) {
  const Vec2 c = n.WorldRect().Center();
  for (const Node* a = n.parent(); a && a->parent(); a = a->parent()) {
    if (a->clipChildren && !a->WorldRect().Contains(c)) {
      error = what + " is outside the visible part of " + a->Path() + (a->scroll ? "; scroll it into view" : "");
      return false;
    }
  }
  if (!OnCanvas(c)) {
    error = what + " is off the screen (its centre is at " + PointText(c) + ")";
    return false;
  }
  if (!n.TakesInput()) {
    error = what + " does not take the pointer";
    return false;
  }
  const Node* hit = session_.app().HitTest(c);
  // Only n itself will do: a child that takes the pointer at this spot counts as covering it.
  if (hit == &n) {
    point = c;
    return true;
  }
  if (hit) error = what + " is covered by " + hit->Path();
  else error = what + " cannot be reached at its centre " + PointText(c);
  return false;
}

// Both events come before the one frame, which lets the game act on the tap. A caller can
// therefore look for the result, such as an opened list, as soon as this returns.
void ScriptRunner::Tap(Vec2 p) {
  App& app = session_.app();
  app.PointerDown(p);
  app.PointerUp(p);
  RunFrames(1);
}

std::string ScriptRunner::Press(const std::vector<std::string>& a) {
  if (a.size() != 1) return "usage: press PATH";
  std::string err;
  Node* n = Resolve(a[0], err);
  if (!n) return err;
  // A slider is not accepted here, as a tap is no clear value for it; set changes one. For a
  // drop-down the tap only opens the list, and select also picks a row.
  if (!n->button && !n->toggle && !n->dropdown && !n->input) return a[0] + " is not a button, toggle or text input";
  if (!Interactable(*n)) return a[0] + " is not interactable";
  ReleasePointer();
  Vec2 p;
  if (!Reach(*n, a[0], p, err)) return err;
  Tap(p);
  return "";
}

// Picks a row as a player does, with one tap on the drop-down and one on the row. The index and
// the control are checked first, so a wrong call does not leave a list open.
std::string ScriptRunner::Select(const std::vector<std::string>& a) {
  long index;
  if (a.size() != 2 || !ParseLong(a[1], index)) return "usage: select PATH INDEX";
  std::string err;
  Node* n = Resolve(a[0], err);
  if (!n) return err;
  if (!n->dropdown) return a[0] + " is not a drop-down";
  const long count = static_cast<long>(n->dropdown->options.size());
  if (index < 0 || index >= count)
    return a[0] + " has " + std::to_string(count) + " items: INDEX runs from 0 to " + std::to_string(count - 1);
  if (!n->dropdown->interactable) return a[0] + " is not interactable";
  ReleasePointer();
  Vec2 p;
  if (!Reach(*n, a[0], p, err)) return err;
  Tap(p);
  // The list opens over everything; its rows are Item0, Item1 ...
  const std::string item = "DropdownList/Item" + std::to_string(index);
  // The frame run by the first Tap has built the list by now. A row below the visible part of a
  // long list is found here but refused by Reach.
  Node* row = Resolve(item, err);
  if (!row) return a[0] + " did not open its list: " + err;
  if (!Reach(*row, "item " + std::to_string(index) + " of " + a[0], p, err)) return err;
  Tap(p);
  return "";
}

// Drags the content by dy canvas pixels with as many strokes as it takes. In a view 400 pixels
// high the margin is 24 and a stroke at most 352, so dy = 800 becomes strokes of 352, 352 and 96.
std::string ScriptRunner::Scroll(const std::vector<std::string>& a) {
  double dy;
  if (a.size() != 2 || !ParseNumber(a[1], dy)) return "usage: scroll PATH DY (DY > 0 brings rows below into view)";
  std::string err;
  Node* n = Resolve(a[0], err);
  if (!n) return err;
  const Node* view = ScrollOf(n);
  if (!view) return a[0] + " is not in a scroll view";
  ReleasePointer();
  const engine::Rect vis = VisiblePart(*view);
  // The finger keeps this far from the edges. The eighth matters in low views: 80 pixels give a
  // margin of 10 and a stroke of 60.
  const float margin = std::min(24.f, vis.h / 8);
  const float stroke = vis.h - 2 * margin;
  if (vis.w <= 0 || stroke <= 0) return view->Path() + " is not on the screen";
  App& app = session_.app();
  const float x = vis.x + vis.w / 2;
  // The finger goes down near the edge it moves away from, so each stroke can be long.
  const float startY = dy > 0 ? vis.y + vis.h - margin : vis.y + margin;
  const Node* hit = app.HitTest({x, startY});
  // What lies under the starting point must belong to this very view. An object in a scroll view
  // nested inside it would let that inner view take the drag.
  if (!hit || ScrollOf(hit) != view) {
    return a[0] + (hit ? " is covered by " + hit->Path() : std::string(" cannot be reached")) + " at " +
           PointText({x, startY});
  }
  // A finger moves a few frames at a time; a move of 12 pixels or less would
  // be a tap, so a short scroll first swings past and comes back.
  constexpr int kSteps = 4;
  // Less than half a pixel counts as done, which also absorbs what rounding each step to float
  // leaves over.
  for (double left = dy; std::fabs(left) >= 0.5;) {
    const float step = static_cast<float>(std::clamp(left, -static_cast<double>(stroke), static_cast<double>(stroke)));
    // Remembered so that a stroke that moved nothing ends the loop; otherwise a dy larger than the
    // list would go on to the last stroke for no effect.
    const float before = view->scroll->scrollY;
    app.PointerDown({x, startY});
    RunFrames(1);
    if (std::fabs(step) <= 12) {
      // For a step of 5 the finger first goes 20 pixels up and then returns, ending 5 pixels above
      // its start. The list thus moves by 5, yet the gesture has counted as a drag.
      app.PointerMove({x, startY - (step > 0 ? 1 : -1) * 20}, true);
      RunFrames(1);
    }
    // A stroke of 352 passes 88, 176, 264 and 352 pixels, with a frame after each, and the last
    // move is already at the point where the finger lifts.
    for (int k = 1; k <= kSteps; ++k) {
      app.PointerMove({x, startY - step * k / kSteps}, true);
      RunFrames(1);
    }
    app.PointerUp({x, startY - step});
    RunFrames(1);
    left -= step;
    // At either end the list stops following the finger: no more strokes.
    if (!view->scroll || view->scroll->scrollY == before) break;
  }
  return "";
}

// Swipes over the first N waiting orbs of a kind. The orbs and a point on each are found before
// the finger goes down, so a request that cannot be met collects nothing.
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
    // An inactive node hides its whole subtree, so its children are not pushed either.
    if (!node->activeSelf()) continue;
    if (auto* om = node->Get<OrbManager>(); om && !node->destroyed() && !om->collecting() &&
                                            static_cast<int>(om->orbKind) == kind)
      orbs.push_back(node);
    // The stack hands back the last node pushed, so children go on in reverse and come off first
    // to last. This keeps `orbs` in tree order, and with it the choice of the first N.
    for (auto it = node->children().rbegin(); it != node->children().rend(); ++it) stack.push_back(it->get());
  }
  if (static_cast<long>(orbs.size()) < n)
    return "only " + std::to_string(orbs.size()) + " " + a[0] + " orbs are waiting, not " + std::to_string(n);
  App& app = session_.app();
  ReleasePointer();
  // Where the finger meets each orb: its centre, or else the first point of a
  // grid over it that no other object covers (orbs may overlap).
  std::vector<Vec2> points;
  for (long i = 0; i < n; ++i) {
    const Node* o = orbs[i];
    Vec2 p;
    std::string err;
    if (!Reach(*o, o->Path(), p, err)) {
      // `err` still holds what Reach said about the centre and is used if no grid point is free
      // either.
      const engine::Rect r = VisiblePart(*o);
      bool found = false;
      for (int gy = 1; gy < 6 && !found; ++gy)
        for (int gx = 1; gx < 6 && !found; ++gx) {
          // The points lie at sixths of the visible part, 5 by 5, and so never on its border. A
          // part 60 wide starting at x = 100 is tried at 110, 120, 130, 140 and 150.
          const Vec2 q{r.x + r.w * gx / 6, r.y + r.h * gy / 6};
          if (app.HitTest(q) == o) p = q, found = true;
        }
      if (!found) return a[0] + " orb " + std::to_string(i + 1) + ": " + err;
    }
    points.push_back(p);
  }
  // One swipe across the orbs.
  app.PointerDown(points[0]);
  // The finger stays down after the swipe; the next command that needs the pointer lifts it.
  pointerHeld_ = true;
  for (size_t i = 1; i < points.size(); ++i) app.PointerMove(points[i], true);
  RunFrames(1);
  return "";
}

// Takes the oldest unchecked line and compares it exactly. The line is used up even when it
// differs. Lines that are left over are no failure, since the next command clears them.
std::string ScriptRunner::Expect(const std::string& expected) {
  if (unchecked_.empty()) return "nothing more was printed (expected \"" + expected + "\")";
  const std::string got = unchecked_.front();
  unchecked_.pop_front();
  if (got != expected) return "printed \"" + got + "\", expected \"" + expected + "\"";
  return "";
}

// Starts the session once, with one frame so that the command finds a scene that has run. Calling
// it again does nothing, which lets RunLines call it before every command that needs the game.
void ScriptRunner::EnsureStarted() {
  if (session_.started()) return;
  session_.Start();
  RunFrames(1);
}

// Runs each frame in full and skips none; WaitFrames is the one that may skip.
void ScriptRunner::RunFrames(long n) {
  for (long i = 0; i < n; ++i) session_.Frame(kFrameSeconds);
}

// Advances n frames but really runs only those that may matter. With skipping on and nothing due,
// a wait of 10 runs frame 1, skips 2 to 9 and runs frame 10. The last is always run, so the next
// command sees a scene brought up to the present time.
void ScriptRunner::WaitFrames(long n) {
  App& app = session_.app();
  // A frame that ran for its own sake is followed by one more, so what other
  // code makes of its changes (a label following the model) shows as soon as
  // it would frame by frame. The frame before this wait ran.
  bool settle = true;
  // When something is next due. Nothing runs in a skipped frame, so the
  // answer stands until the next frame that runs.
  double due = 0;
  bool known = false;
  for (long left = n; left > 0; --left) {
    if (!known) {
      due = std::min(app.NextEventTime(), session_.NextPlatformEvent());
      // While the network is busy or the app is paused, the next event cannot be foreseen. Setting
      // it to the present makes the test below fail, so such frames are run one by one.
      if (!session_.NetworkIdle() || app.paused()) due = app.realtimeSinceStartup();
      known = true;
    }
    // Skipped only when neither this frame nor the next has anything due.
    double next = app.realtimeSinceStartup();
    // Two frames ahead, so the frame before an event is run as well as the one in which it falls
    // due.
    next += kFrameSeconds;
    next += kFrameSeconds;
    const bool quiet = skipIdle_ && left > 1 && next < due;
    if (quiet && !settle) {
      session_.SkipFrame(kFrameSeconds);
      ++skipped_;
      continue;
    }
    session_.Frame(kFrameSeconds);
    // The frame may have set or cleared timers, so the time of the next event must be asked for
    // again. After a busy frame `settle` is set, which forces one more frame before skipping
    // resumes.
    known = false;
    settle = !quiet;
  }
}

// Lifts the finger where it last was, or cancels the touch, if an earlier command left it down;
// otherwise does nothing. Pointer commands call it first so that they never press with a finger
// already down. It runs no frame.
void ScriptRunner::ReleasePointer(bool cancel) {
  if (!pointerHeld_) return;
  pointerHeld_ = false;
  App& app = session_.app();
  app.PointerUp(app.input().pointerPosition(), cancel);
}

// Finds the one active node a path names. No match and several matches are both errors, so a
// command never acts on a node picked by chance; for several, the message lists their full paths
// to help make the script's path longer.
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

namespace {

constexpr int kMaxIncludeDepth = 16;

// A line whose first word (at `first`) is `word`.
bool FirstWordIs(const std::string& line, size_t first, std::string_view word) {
  // The word must be followed by a blank or the end of the line; this keeps expect-cell from being
  // taken for expect.
  return line.compare(first, word.size(), word) == 0 &&
         (line.size() == first + word.size() || line[first + word.size()] == ' ' || line[first + word.size()] == '\t');
}

// `${NAME}` becomes the value an include gave NAME; "" or what is missing.
std::string Substitute(std::string& line, const std::map<std::string, std::string>& values) {
  for (size_t at = line.find("${"); at != std::string::npos; at = line.find("${", at)) {
    const size_t end = line.find('}', at);
    if (end == std::string::npos) return "an unclosed ${ in the line";
    const std::string name = line.substr(at + 2, end - at - 2);
    auto it = values.find(name);
    if (it == values.end()) return "${" + name + "} is not given (include FILE " + name + "=VALUE)";
    line.replace(at, end - at + 1, it->second);
    // The search goes on behind the inserted value, so a value that itself contains ${ is not
    // expanded again and cannot make the loop endless.
    at += it->second.size();
  }
  return "";
}

// A relative file is sought from the folder of the script that names it, and an absolute one is
// taken as it is: from dir a/b, c.txt gives a/b/c.txt and /x gives /x.
std::string PathFrom(const std::string& dir, const std::string& file) {
  return dir.empty() ? file : (std::filesystem::path(dir) / file).string();
}

}  // namespace

// Returns 0 when the script ran to its end or to quit, 1 when a line failed and 2 when the script
// could not be read further. For standard input the folder stays empty, so its includes and tables
// are sought from the working directory.
int ScriptRunner::Run(LineReader& in, std::ostream& out, std::ostream& err, const std::string& path) {
  Source top;
  if (path != "-") top.dir = std::filesystem::path(path).parent_path().string();
  std::string failure;
  const int rc = RunLines(in, top, out, failure);
  if (rc != 0) err << failure << '\n';
  return rc;
}

// Runs one script's lines until the end, a quit or the first failure. Include calls it again for a
// nested script, with that script's own folder and values but the same session, tables and
// unchecked output.
int ScriptRunner::RunLines(LineReader& in, const Source& src, std::ostream& out, std::string& failure) {
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    failure = "line " + std::to_string(lineNo) + ": " + what;
    return 1;
  };
  while (!quit_ && in.Next(line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') {
      if (echo_) out << line << '\n';
      continue;
    }
    // Done before the line is split, so a value with spaces becomes several words unless the
    // script puts quotes around the ${...}. Expectations may contain values too; comment lines
    // were passed over above and may hold any ${.
    if (std::string e = Substitute(line, src.values); !e.empty()) return fail(e);
    // An expectation takes the rest of its line as it stands, spaces and quotes included.
    if (FirstWordIs(line, first, "expect")) {
      if (echo_) continue;  // recorded afresh from what the command printed
      // Seven characters are the word and one separator: "expect ok" expects "ok", while a second
      // space would belong to the expected text. A bare expect stands for an empty line.
      const std::string expected = line.size() > first + 7 ? line.substr(first + 7) : std::string();
      if (std::string e = Expect(expected); !e.empty()) return fail("expect: " + e);
      continue;
    }
    std::string splitError;
    std::vector<std::string> words = SplitCommandLine(line, splitError);
    if (!splitError.empty()) return fail(splitError);
    const std::string cmd = words.front();
    words.erase(words.begin());
    if (cmd == "expect-cell") {
      if (echo_) continue;
      if (std::string e = ExpectCell(words); !e.empty()) return fail("expect-cell: " + e);
      continue;
    }
    if (cmd == "include") {
      // Echoed as a comment: the included lines are echoed as they run, so
      // the output is still the script that did what this one did.
      if (echo_) out << "# " << line << '\n';
      std::string inner;
      if (Include(words, src, out, inner) != 0) return fail("include: " + inner);
      continue;
    }
    if (cmd == "table") {
      if (echo_) out << line << '\n';
      if (std::string e = LoadTable(words, src); !e.empty()) return fail("table: " + e);
      continue;
    }
    auto it = commands_.find(cmd);
    if (it == commands_.end()) return fail("unknown command \"" + cmd + "\"");
    if (echo_) out << line << '\n';
    if (it->second.needsGame) EnsureStarted();
    std::ostringstream printed;
    std::string e = it->second.run(words, printed);
    // What a command did is durable before it is reported done.
    session_.CommitFrame();
    // From here on expectations see only this command's output; lines of the command before that
    // nobody checked are forgotten.
    unchecked_.clear();
    std::istringstream lines(printed.str());
    for (std::string l; std::getline(lines, l);) {
      // When echoing, each printed line is written as an expectation below its command, which
      // makes the output a script that checks the same results.
      out << (echo_ ? "expect " : "") << l << '\n';
      unchecked_.push_back(l);
    }
    out.flush();
    // Tested last, so what the command printed before it failed is still shown.
    if (!e.empty()) return fail(cmd + ": " + e);
  }
  // A read error ends the loop just as the end of the script does, so it is told apart here. It
  // struck while the line after the last counted one was being read, hence the + 1.
  if (!in.error().empty()) {
    failure = "line " + std::to_string(lineNo + 1) + ": cannot read the script: " + in.error();
    return 2;
  }
  return 0;
}

int ScriptRunner::Include(const std::vector<std::string>& args, const Source& from, std::ostream& out,
                          std::string& failure) {
  if (args.empty()) {
    failure = "usage: include FILE [NAME=VALUE ...]";
    return 1;
  }
  // The top script has depth 0 and each include adds one, so a script that includes itself stops
  // with this message instead of exhausting the stack.
  if (from.depth >= kMaxIncludeDepth) {
    failure = "includes nest more than " + std::to_string(kMaxIncludeDepth) + " deep (does " + args[0] +
              " include itself?)";
    return 1;
  }
  // The values start empty: an included script does not see those of the script above it. To hand
  // one on, the include line must say NAME=${NAME}.
  Source src;
  src.depth = from.depth + 1;
  for (size_t i = 1; i < args.size(); ++i) {
    // The first = divides name and value, so A=b=c gives A the value b=c and A= gives it an empty
    // one. A missing name is refused; for a name given twice the later value holds.
    const size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      failure = "\"" + args[i] + "\" is not NAME=VALUE";
      return 1;
    }
    src.values[args[i].substr(0, eq)] = args[i].substr(eq + 1);
  }
  const std::string path = PathFrom(from.dir, args[0]);
  src.dir = std::filesystem::path(path).parent_path().string();
  std::string error;
  const int fd = OpenScript(path, error);
  if (fd < 0) {
    failure = error;
    return 1;
  }
  LineReader lines(fd);
  std::string inner;
  const int rc = RunLines(lines, src, out, inner);
  ::close(fd);
  if (rc != 0) failure = args[0] + " " + inner;
  return rc == 0 ? 0 : 1;
}

// Reads a tab-separated file whose first line names the columns and whose first column is the key
// of each row. Every row must have as many fields as the header and a key of its own.
std::string ScriptRunner::LoadTable(const std::vector<std::string>& args, const Source& from) {
  if (args.size() != 2) return "usage: table NAME FILE";
  const std::string path = PathFrom(from.dir, args[1]);
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + path;
  auto fields = [](std::string l) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return TabSeparatedCells(l);
  };
  Table t;
  std::string l;
  if (!std::getline(in, l)) return path + " is empty: its first line names the columns";
  t.columns = fields(l);
  for (int no = 2; std::getline(in, l); ++no) {
    std::vector<std::string> f = fields(l);
    if (f.size() != t.columns.size())
      return path + " line " + std::to_string(no) + " has " + std::to_string(f.size()) + " fields, its header " +
             std::to_string(t.columns.size());
    // Copied out first, because the whole row, its key cell included, is moved into the map in the
    // same call, and the message for a duplicate still needs the key.
    const std::string key = f[0];
    if (!t.rows.emplace(key, std::move(f)).second) return path + " line " + std::to_string(no) + ": a second row " + key;
  }
  if (in.bad()) return "cannot read " + path;
  // Stored only after the whole file was read well, so a failed load leaves an earlier table of
  // that name in place. A successful one replaces it.
  tables_[args[0]] = std::move(t);
  return "";
}

// Takes the expected text from a table's cell and leaves the comparison to Expect, so it uses up
// one printed line just as expect does. An unknown table, row or column fails before any line is
// taken.
std::string ScriptRunner::ExpectCell(const std::vector<std::string>& args) {
  if (args.size() != 3) return "usage: expect-cell TABLE ROW COLUMN";
  auto t = tables_.find(args[0]);
  if (t == tables_.end()) return "no table " + args[0] + " (table NAME FILE reads one)";
  auto row = t->second.rows.find(args[1]);
  if (row == t->second.rows.end()) return "table " + args[0] + " has no row " + args[1];
  const auto& cols = t->second.columns;
  const auto col = std::find(cols.begin(), cols.end(), args[2]);
  if (col == cols.end()) return "table " + args[0] + " has no column " + args[2];
  std::string e = Expect(row->second[static_cast<size_t>(col - cols.begin())]);
  return e.empty() ? e : e + " (" + args[0] + " row " + args[1] + ", " + args[2] + ")";
}

}  // namespace orb::frontend
