#pragma once
// The tutorial's skip button: the tutorial counts as seen and the game starts.
#include "engine/behaviour.h"

namespace orb {

class ButtonSkip : public engine::Behaviour {
 public:
  static void Handlers(engine::TypeRegistration<ButtonSkip>& on);
  void onClick();
};

// From the play screen: the tutorial again, without touching the saved game.
class ButtonTutorial : public engine::Behaviour {
 public:
  static void Handlers(engine::TypeRegistration<ButtonTutorial>& on);
  void onClick();
};

}  // namespace orb
