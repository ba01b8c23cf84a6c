#pragma once
// The main-character checkbox of the tutorial's character detail dialog. In
// the tutorial nothing is chosen for real: a change while the dialog is up
// only hands the script its next step on the dialog (its touch area shows
// again). The dialog setting the box as it fills itself, before it shows,
// moves nothing.
#include "engine/behaviour.h"

namespace orb::engine {
class Node;
}  // namespace orb::engine

namespace orb {

class Tutorial_ToggleMainChara : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<Tutorial_ToggleMainChara>& on);
  void changeToggle();

  engine::Node* gameManager = nullptr;
  engine::Node* canvasDialog = nullptr;
  // As the play scene's checkbox has them; the tutorial does not use them.
  engine::Node* toggle = nullptr;
  engine::Node* textCharaId = nullptr;
  engine::Node* imageBonz = nullptr;
};

}  // namespace orb
