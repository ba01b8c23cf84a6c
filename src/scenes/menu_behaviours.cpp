#include "scenes/menu_behaviours.h"

#include "engine/node.h"
#include "engine/scene_loader.h"

namespace orb {

void RegisterMenuBehaviours(engine::BehaviourRegistry& r) { (void)r; }

void ButtonHide::Configure(engine::Fields& f) { f.Ref("target", target); }

void ButtonHide::OnClick() {
  if (target) target->SetActive(false);
}

}  // namespace orb
