#pragma once
// The tutorial script as the screens shared by both scenes reach it. Each
// screen's "ImageTouchScreen" carries a copy of the script in the tutorial
// scene; the tutorial's controller (a PlayController, core/game_model.h)
// drives these copies when a shared screen gives it a TutorialCue.
namespace orb::engine {
class Node;
}  // namespace orb::engine

namespace orb {

// One copy of the tutorial script, on a screen's "ImageTouchScreen".
class TutorialScriptHooks {
 public:
  virtual ~TutorialScriptHooks() = default;
  // Runs the script's current step on this copy's screen.
  virtual void touchScreen() = 0;
};

// The tutorial script's next step, run by the copy on `imageTouchScreen`.
// Returns false (and logs) when that object carries no script yet.
bool AdvanceTutorialScript(engine::Node* imageTouchScreen);

}  // namespace orb
