#pragma once
// A small animator: named states that play for a length of time, triggers
// that jump to a state, restart of a state, and a playback speed. States drive
// the node's animation offsets (scale, offset, alpha), never its layout.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orb::engine {

class Node;

struct AnimState {
  std::string name;  // full name, e.g. "Base Layer.get@ImageMokugyo"
  float length = 1;
  bool loop = false;
  std::string next;  // state entered when a non-looping state ends ("" = stay)
  std::function<void(Node&, float normalizedTime)> apply;
  // The state shows the same at every moment (a resting pose): once applied,
  // playing it on changes nothing.
  bool still = false;
};

struct AnimController {
  std::string name;
  std::string entry;
  std::vector<AnimState> states;
  std::map<std::string, std::string> triggers;  // trigger -> state (from any state)
  const AnimState* Find(const std::string& state) const;
};

class AnimatorPart {
 public:
  explicit AnimatorPart(std::shared_ptr<const AnimController> c = nullptr);

  void SetController(std::shared_ptr<const AnimController> c);
  const AnimController* controller() const { return controller_.get(); }
  void SetTrigger(const std::string& trigger);
  // Restarts `state` at the given normalised time (0 = the beginning).
  void Play(const std::string& state, int layer = 0, float normalizedTime = 0);
  bool IsInState(const std::string& state) const { return state_ == state; }
  const std::string& currentState() const { return state_; }
  float normalizedTime() const;
  float speed = 1;
  int restarts() const { return restarts_; }

  void Advance(Node& node, float dt);
  // Advancing would change nothing on screen: no trigger waits, and the state
  // has played to its end with nothing after it (or shows the same at every
  // moment, as a resting pose does).
  bool Settled() const;

 private:
  void Enter(const std::string& state, float normalizedTime);
  std::shared_ptr<const AnimController> controller_;
  std::string state_;
  float time_ = 0;
  bool applied_ = false;  // the current state has been shown since it was entered
  std::set<std::string> pendingTriggers_;
  int restarts_ = 0;
};

}  // namespace orb::engine
