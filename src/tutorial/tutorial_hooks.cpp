#include "tutorial/tutorial_hooks.h"

#include "core/services.h"
#include "engine/app.h"
#include "engine/behaviour.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "platform/log.h"

namespace orb {

bool AdvanceTutorialScript(engine::Node* imageTouchScreen) {
  if (imageTouchScreen) {
    for (const auto& b : imageTouchScreen->behaviours()) {
      if (auto* t = dynamic_cast<TutorialScriptHooks*>(b.get())) {
        t->touchScreen();
        return true;
      }
    }
  }
  if (imageTouchScreen && imageTouchScreen->scene()) {
    const GameServices& sv = Services(imageTouchScreen->scene()->app());
    if (sv.log) sv.log->Warn("tutorial step skipped: no tutorial script on " + imageTouchScreen->Path());
  }
  return false;
}

}  // namespace orb
