#pragma once
// One of the tutorial's arrows, placed by the script on the control it points
// at (as the control's child, at its origin). It shows the picture of the
// side of the control where it fits on the screen (above, else below, left or
// right), and none while something drawn later on its screen covers the
// control and stops the pointer there (a presentation's backdrop over the
// dialog, say): an arrow must never point through what hides its control.
#include "engine/behaviour.h"

namespace orb::engine {
class Node;
}  // namespace orb::engine

namespace orb {

class TutorialArrow : public engine::Behaviour {
 public:
  static constexpr const char* kSides[] = {"Above", "Below", "Left", "Right"};

  void Configure(engine::Fields& f) override;
  void Start() override { Update(); }
  void Update() override;
  // Its side follows rectangles that move every frame (the arrow bobs), so it looks every frame.
  double NextWake(double now) const override { return now; }

  // The picture shown now, or null while the control is covered.
  engine::Node* shown() const { return shown_; }

 private:
  engine::Node* sides_[4] = {};
  engine::Node* shown_ = nullptr;
};

// Whether a shown picture that takes the pointer, drawn after `control` on
// its screen, covers the control's middle.
bool CoveredOnItsScreen(const engine::Node& control);

}  // namespace orb
