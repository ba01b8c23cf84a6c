#pragma once
// The headless runner: plays the real scenes on a virtual clock (60 frames a
// second of virtual time, as fast as the machine goes) and reads commands
// from a script, one a line. It is the project's test harness, a balancing
// tool and how a bug is replayed.
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace orb::engine {
class Node;
}

namespace orb::frontend {

class GameSession;
struct RenderConfig;

class ScriptRunner {
 public:
  // A command: its arguments; returns "" on success or an error message.
  using Command = std::function<std::string(const std::vector<std::string>& args, std::ostream& out)>;

  ScriptRunner(GameSession& session, const RenderConfig& render);
  // Runs the script; returns the process exit code (0, or 1 after a failed command).
  int Run(std::istream& in, std::ostream& out, std::ostream& err);

  static constexpr float kFrameSeconds = 1.f / 60.f;

 private:
  struct Entry {
    Command run;
    bool needsGame;  // starts the game first
  };
  void Add(const std::string& name, bool needsGame, Command c) { commands_[name] = {std::move(c), needsGame}; }
  void EnsureStarted();
  void RunFrames(long n);
  void ReleasePointer();
  // One object for a path, or an error naming what went wrong.
  engine::Node* Resolve(const std::string& path, std::string& error);
  std::string TouchOrbs(const std::vector<std::string>& args);

  GameSession& session_;
  const RenderConfig& render_;
  std::map<std::string, Entry> commands_;
  bool pointerHeld_ = false;
  bool quit_ = false;
};

// Splits a script line into words; double quotes group words, "" is empty.
std::vector<std::string> SplitCommandLine(const std::string& line, std::string& error);

}  // namespace orb::frontend
