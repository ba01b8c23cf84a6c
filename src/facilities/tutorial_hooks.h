#pragma once
// What the screens shared by both scenes (the facility screen, the return
// button) need from the tutorial scene. In "TutorialScene" the object
// "GameManager" carries the tutorial's controller instead of the play
// screen's, and each screen's "ImageTouchScreen" carries a copy of the
// tutorial script. Those classes implement the two interfaces below; the
// shared screens reach them only through these, so they build and run before
// the tutorial exists (no controller: score 0, nothing advances, a log line).
#include <cstdint>

namespace orb::engine {
class Node;
class Scene;
}  // namespace orb::engine

namespace orb {

inline constexpr const char* kGameSceneName = "GameScene";
inline constexpr const char* kTutorialSceneName = "TutorialScene";

// The tutorial's controller: its practice score and blue capacity. Its score
// is never stored.
class TutorialControllerHooks {
 public:
  virtual ~TutorialControllerHooks() = default;
  virtual int64_t getScore() const = 0;
  virtual void setScore(int64_t score) = 0;
  virtual int maxOrb3s() const = 0;
  // Redraws the tutorial's score label (stores nothing).
  virtual void RefreshScoreText() = 0;
};

// One copy of the tutorial script, on a screen's "ImageTouchScreen".
class TutorialScriptHooks {
 public:
  virtual ~TutorialScriptHooks() = default;
  // Runs the script's current step on this copy's screen.
  virtual void touchScreen() = 0;
};

// The tutorial controller on the object "GameManager", or null (the play
// scene, or a tutorial scene laid out before its controller existed).
TutorialControllerHooks* FindTutorialController(const engine::Scene& scene);

// The tutorial script's next step, run by the copy on `imageTouchScreen`.
// Returns false (and logs) when that object carries no script yet.
bool AdvanceTutorialScript(engine::Node* imageTouchScreen);

}  // namespace orb
