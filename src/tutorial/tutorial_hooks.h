#pragma once
// The tutorial script as its controller reaches it. Each screen's
// "ImageTouchScreen" carries a copy of the script in the tutorial scene; the
// tutorial's controller (a PlayController, core/game_model.h) drives these
// copies when a shared screen gives it a TutorialCue.
#include <vector>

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
  // The touch area this copy sits on.
  virtual engine::Node* touchArea() const = 0;
  // Shows this copy's message box, with the line it holds, and its touch area.
  virtual void ShowBox() = 0;
};

// The copy whose touch area lies on `screen` (the screen itself or any
// object below it), or null.
TutorialScriptHooks* ScriptOn(const std::vector<TutorialScriptHooks*>& scripts, const engine::Node* screen);

}  // namespace orb
