/*
 * Finds the tutorial's objects by interface: each function walks a node's behaviours and takes the
 * first that dynamic_cast accepts, so callers need no concrete tutorial class.
 */
#include "facilities/tutorial_hooks.h"

#include "core/services.h"
#include "engine/app.h"
#include "engine/behaviour.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "platform/log.h"

namespace orb {

TutorialControllerHooks* FindTutorialController(const engine::Scene& scene) {
  engine::Node* gm = scene.Find("GameManager");
  if (!gm) return nullptr;
  for (const auto& b : gm->behaviours())
    if (auto* t = dynamic_cast<TutorialControllerHooks*>(b.get())) return t;
  return nullptr;
}

bool AdvanceTutorialScript(engine::Node* imageTouchScreen) {
  if (imageTouchScreen) {
    for (const auto& b : imageTouchScreen->behaviours()) {
      if (auto* t = dynamic_cast<TutorialScriptHooks*>(b.get())) {
        // Returning straight after the call runs one script at most and leaves the behaviour list
        // alone afterwards.
        t->touchScreen();
        return true;
      }
    }
  }
  // Logging needs the node's scene to reach the services, so a null or detached node fails
  // silently.
  if (imageTouchScreen && imageTouchScreen->scene()) {
    const GameServices& sv = Services(imageTouchScreen->scene()->app());
    if (sv.log) sv.log->Warn("tutorial step skipped: no tutorial script on " + imageTouchScreen->Path());
  }
  return false;
}

}  // namespace orb
