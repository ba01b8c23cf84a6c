#pragma once
// A scroll bar for a scroll view (the behaviour sits on the view): the thumb
// shows how much of the list is in view and where, so a player sees that
// there are more rows below the fold. Hidden while everything fits.
#include "engine/behaviour.h"

namespace orb {

class ScrollIndicator : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Update() override;
  // It shows what other code changed, and a changed frame is always followed by one more.
  double NextWake(double) const override { return kNever; }

  engine::Node* track = nullptr;  // child of the view, the full height of the bar
  engine::Node* thumb = nullptr;  // child of the track
  float minThumb = 40;
};

}  // namespace orb
