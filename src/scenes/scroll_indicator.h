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

  engine::Node* track = nullptr;  // child of the view, the full height of the bar
  engine::Node* thumb = nullptr;  // child of the track
  float minThumb = 40;
};

}  // namespace orb
