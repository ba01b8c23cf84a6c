#pragma once
// The state of one tier at a glance, on its panel of the play screen. The
// countdown shows "-" both for a tier that is locked (none of its facilities
// built yet) and for one that is full; this tells them apart: a lock, with
// the orb picture dimmed, for a locked tier, and a full mark for a full one.
#include "engine/behaviour.h"

namespace orb {

class TierMarks : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Update() override;
  // It shows what other code changed, and a changed frame is always followed by one more.
  double NextWake(double) const override { return kNever; }

  engine::Node* gameManager = nullptr;
  int tier = 1;  // 1 (3 s) to 6 (12 h)
  engine::Node* lockMark = nullptr;
  engine::Node* fullMark = nullptr;
  engine::Node* orbIcon = nullptr;
};

}  // namespace orb
