#pragma once
// The headless runner: plays the real scenes on a virtual clock (60 frames a
// second of virtual time, as fast as the machine goes) and reads commands
// from a script, one a line. It is the project's test harness, a balancing
// tool and how a bug is replayed.
//
// It is a front end without a screen: pointer commands reach the game the way
// the window's mouse and finger events do (down, moves, up at canvas points,
// hit tested, then a frame), so a script can only press what a finger could.
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"

namespace orb::engine {
class Node;
}

namespace orb::frontend {

class GameSession;
class SoftwareCanvas;
struct RenderConfig;

// Script lines from a file descriptor. Unlike an istream it tells a read
// error (a folder, a closed descriptor) from the end of the input.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line without its newline; false at the end or on an error.
  bool Next(std::string& line);
  // Why reading stopped early; "" at a clean end.
  const std::string& error() const { return error_; }

 private:
  int fd_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
  std::string error_;
};

// Opens a script for reading: "-" is standard input. -1 with a message when
// it cannot be read as a script (missing, a folder, not permitted).
int OpenScript(const std::string& path, std::string& error);

class ScriptRunner {
 public:
  // A command: its arguments; returns "" on success or an error message.
  using Command = std::function<std::string(const std::vector<std::string>& args, std::ostream& out)>;

  ScriptRunner(GameSession& session, const RenderConfig& render);
  ~ScriptRunner();
  // Whether `wait` may skip the frames in which nothing is due (on by
  // default; off steps every frame, for comparing the two).
  void SetSkipIdleFrames(bool on) { skipIdle_ = on; }
  long skippedFrames() const { return skipped_; }
  // Echo mode: every script line is printed as it runs and every printed
  // line as an `expect` line, so the output is the script with its
  // expectations recorded afresh (the script's own `expect` and `expect-cell`
  // lines are dropped; an `include` prints as a comment before its lines).
  void SetEcho(bool on) { echo_ = on; }
  // Runs the script; returns the process exit code (0; 1 after a failed
  // command; 2 when the script itself cannot be read). `path` names the
  // script: what `include` and `table` read is found from its folder ("-",
  // standard input: from the current folder).
  int Run(LineReader& in, std::ostream& out, std::ostream& err, const std::string& path = "-");

  static constexpr float kFrameSeconds = 1.f / 60.f;

 private:
  struct Entry {
    Command run;
    bool needsGame;  // starts the game first
  };
  // Where the lines being run come from: the folder of their file, the
  // values the `include` that runs them gave (`${NAME}` in a line), and how
  // many includes deep they are.
  struct Source {
    std::string dir;
    std::map<std::string, std::string> values;
    int depth = 0;
  };
  // A tab-separated table a script checks printed lines against (`table`).
  struct Table {
    std::vector<std::string> columns;
    std::map<std::string, std::vector<std::string>> rows;  // by the first field
  };
  // Runs one script's lines; returns the exit code as Run does, and on a
  // failure sets `failure` to the line that went wrong and why.
  int RunLines(LineReader& in, const Source& src, std::ostream& out, std::string& failure);
  // `include FILE [NAME=VALUE ...]`: FILE's lines, run where the include stands.
  int Include(const std::vector<std::string>& args, const Source& from, std::ostream& out, std::string& failure);
  // `table NAME FILE`.
  std::string LoadTable(const std::vector<std::string>& args, const Source& from);
  // `expect-cell NAME ROW COLUMN`: an `expect` of that cell.
  std::string ExpectCell(const std::vector<std::string>& args);
  void Add(const std::string& name, bool needsGame, Command c) { commands_[name] = {std::move(c), needsGame}; }
  void EnsureStarted();
  void RunFrames(long n);
  // n frames as RunFrames, but the frames in which nothing is due are
  // skipped: only the clock and the animators move. The frame before a due
  // one, the one after it and the last one run, so what follows time alone,
  // or follows what another behaviour changed, is as a frame-by-frame run
  // has it.
  void WaitFrames(long n);
  // The finger lifts where it is (a held touch ends).
  void ReleasePointer(bool cancel = false);
  // One object for a path, or an error naming what went wrong.
  engine::Node* Resolve(const std::string& path, std::string& error);
  // A canvas point where the pointer lands on n (its centre), or an error
  // naming what a finger would meet there instead.
  bool Reach(const engine::Node& n, const std::string& what, engine::Vec2& point, std::string& error);
  // A tap: down and up at p, then the frame that follows the events.
  void Tap(engine::Vec2 p);
  std::string Press(const std::vector<std::string>& args);
  std::string Select(const std::vector<std::string>& args);
  std::string Scroll(const std::vector<std::string>& args);
  std::string TouchOrbs(const std::vector<std::string>& args);
  std::string Expect(const std::string& expected);

  GameSession& session_;
  const RenderConfig& render_;
  std::map<std::string, Entry> commands_;
  bool pointerHeld_ = false;
  bool quit_ = false;
  bool echo_ = false;
  bool skipIdle_ = true;
  long skipped_ = 0;
  std::unique_ptr<SoftwareCanvas> canvas_;  // screenshots, kept from one to the next
  // Lines the last command printed that no `expect` has checked yet.
  std::deque<std::string> unchecked_;
  std::map<std::string, Table> tables_;
};

// Splits a script line into words; double quotes group words, "" is empty.
std::vector<std::string> SplitCommandLine(const std::string& line, std::string& error);

}  // namespace orb::frontend
