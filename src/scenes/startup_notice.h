#pragma once
// Tells the player once, on the first screen that stays, that an unreadable
// saved game was set aside and a new game started.
#include "engine/behaviour.h"

namespace orb {

class StartupNotice : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  void Start() override;
  engine::Node* canvasNotice = nullptr;
  engine::Node* textNotice = nullptr;
};

}  // namespace orb
