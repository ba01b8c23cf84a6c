#pragma once
// Pointer input as the play screen sees it: touches of this frame with their
// phase, and whether the primary button is held right now.
#include <vector>

#include "engine/math.h"

namespace orb::engine {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  TouchPhase phase;
  Vec2 position;  // canvas pixels
};

class Input {
 public:
  bool GetMouseButton(int button) const { return button == 0 && held_; }
  Vec2 pointerPosition() const { return position_; }
  const std::vector<Touch>& touches() const { return touches_; }

  // Written by the App as pointer events arrive.
  void SetHeld(bool h) { held_ = h; }
  void SetPosition(Vec2 p) { position_ = p; }
  void AddTouch(Touch t) { touches_.push_back(t); }
  void EndFrame() { touches_.clear(); }

 private:
  bool held_ = false;
  Vec2 position_{};
  std::vector<Touch> touches_;
};

}  // namespace orb::engine
