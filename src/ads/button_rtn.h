#pragma once
// The return button of the menu screens (facility list, character list,
// level-100 screen...): back to the play screen. In the play scene it
// refreshes the score and the facility pictures and counts the return for the
// interstitial; in the tutorial it moves the tutorial on instead. Then the
// music comes back and the screen the button belongs to (`canvas`) hides.
#include <string>

#include "engine/behaviour.h"

namespace orb::engine {
class Node;
}

namespace orb {

class ButtonRtn : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ButtonRtn>& on);
  void OnClick();

  engine::Node* gameManager = nullptr;
  // The screen to hide.
  engine::Node* canvas = nullptr;
  std::string gameSoundShot = "gameSoundShot";
};

}  // namespace orb
