#pragma once
// Registration of the menu screens' behaviours (facility screen, character
// list and detail with the main character, level-100 screen, settings,
// return button) and small shared widgets.
#include <string>

#include "engine/behaviour.h"

namespace orb::engine {
class BehaviourRegistry;
class Node;
class Fields;
}  // namespace orb::engine

namespace orb {

void RegisterMenuBehaviours(engine::BehaviourRegistry& r);

// Hides its target (a notice's OK button).
class ButtonHide : public engine::Behaviour {
 public:
  void Configure(engine::Fields& f) override;
  static void Handlers(engine::TypeRegistration<ButtonHide>& on);
  void OnClick();
  engine::Node* target = nullptr;
};

}  // namespace orb
